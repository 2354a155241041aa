#pragma once
// The price rows of the product being edited (the nested cdsPriceProduct): add one
// for the shop's company, edit one, retire one, look its company and supplier up, work
// out the sale-price suggestion from the fiscal figure's ICMS rates, and check and
// post the row. The rows reach the database with the product's save; cancelling the
// product drops them.
//
// The suggestion is exact: the costs go through CalcSalePrice in Money, the results
// are kept at the columns' own decimals. A row's PIS/COFINS incidence follows the
// regime of that row's company. Owned by ProductService, on the UI thread; the answers
// come as RegistrationResult.

#include "registrations/RegistrationModule.h"

#include "platform/base/Money.h"

#include <optional>

class ClientDataSet;
class ProductService;

class ProductPrices final
{
public:
    explicit ProductPrices(ProductService& service);

    ClientDataSet* rows() const;
    bool IsEditing() const;

    // "Inserir": the product's own checks first; then a new active row for the
    // shop's company (system parameter COMPANY) with the product's markup and margin
    // and today's date. Nothing while the product is not being edited.
    RegistrationResult StartRow();
    // "Alterar": the current row into Edit, dated today, its zero percentages taken
    // from the product. False when there is no row.
    bool EditRow();
    // "Excluir": the current row becomes inactive at once (written with the product).
    bool RetireRow();

    // Enter in the company box: its name, destination state and the incidence its
    // regime gives the row; "O campo Empresa é inválido" when there is no such company.
    RegistrationResult CheckCompany(const QString& typed);
    // Enter in the supplier box: its name, origin state and whether it is in the
    // Simples Nacional; "O campo fornecedor é inválido" when there is none.
    RegistrationResult CheckSupplier(const QString& typed);

    // "Calcular Preço": replacement cost, cost of goods, zero-margin price and the
    // markup and margin suggestions; Refused "Erro ao gerar Sug. de Venda Markup,
    // Percentual não permitido!" with nothing changed when the rates or the cost do
    // not allow one.
    RegistrationResult Calculate();
    // "Gravar": the row's checks in order, its key, incidence, sale price and date,
    // the suggestion, and the row posted. A suggestion that fails does not stop it:
    // the result is Done with that warning as its message.
    RegistrationResult PostRow();
    // "Cancelar": the row's changes are dropped.
    void CancelRow();
    // "Sair": a row the dialog leaves without "Gravar" is dropped, never written
    // unchecked with the product.
    void LeaveRow();

    // "Markup Real" of the current row: (net sale value - cost of goods) / sale
    // price x 100, the net value without the given sale ICMS and the product's IPI,
    // PIS and COFINS; none while the product has no sale price.
    std::optional<Money> MarkupReal(Money saleIcms = Money()) const;

private:
    RegistrationResult lookupCompany(const QVariant& id, const QString& invalid);
    RegistrationResult lookupSupplier(const QVariant& id, const QString& invalid);
    void startEdit();

    ProductService& m_service;
};
