#pragma once
// One price row of a product ("Tabela de Preço"): at the top, read only, what the
// product brings to the price (description, fiscal figure, PIS, COFINS, output IPI,
// sale price); below, the row's company and supplier with their states, the supplier's
// cost with freight, expenses, ICMS substitution, entry IPI and discount, the markup
// and margin, and the suggestions "Calcular Preço" works out. "Markup Real" is the
// margin the product's sale price leaves over the cost of goods, empty while the
// product has no sale price. Gravar checks and keeps the row (written with the
// product); Cancelar, Sair and closing drop what the row was given, so a row is never
// saved unchecked. Made on the stack by the product form for one modal showing; UI
// thread only.

#include "registrations/forms/TFrmDetailDialog.h"

class DBEdit;
class ProductService;
class QLineEdit;

class TFrmPriceProduct final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `products` has its current price row in insert or edit.
    TFrmPriceProduct(ProductService* products, QWidget* parent = nullptr);

    DBEdit* dbeIdCompany;
    BitButton* btnIdCompany;
    DBEdit* dbeSupId;
    BitButton* btnSupId;
    QPushButton* btnCalculaPrice;
    QLineEdit* edtMarkupReal;

public slots:
    void btnCalculaPriceClick();
    void btnIdCompanyClick();
    void btnSupIdClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;
    void showEvent(QShowEvent* event) override;

private:
    void showMarkupReal();
    bool checkParty(DBEdit* edit);
    void search(const QString& caption, int kind, const QString& field, DBEdit* edit);

    ProductService* m_products;
};
