#pragma once
// The item editor of a purchase invoice without its window: it finds the product (by
// code, bar code or supplier reference) and the CFOP the operation type allows,
// loads the product's tax data from its fiscal figure for the supplier's and the
// shop's states, works out the item's ICMS, ST, IPI, PIS, COFINS and interstate
// amounts, turns the item's costs into amounts per unit and forms the cost (the
// replacement and merchandise costs, the zero-margin price and the markup and margin
// suggestions), then posts the item row and its price row. Nothing reaches the
// database here: the rows wait in the invoice's datasets for its save.
//
//     ItemDriveBuyEntry entry(dm, products);   // the item and price rows in insert or edit
//     entry.Show();
//     items->FieldByName("PRD_ID")->setAsInteger(7);
//     if (const Outcome r = entry.ProductEntered(); !r.ok()) ...   // the warning for the product field
//     ...
//     const Outcome saved = entry.PostItem();            // mode "I": the XML import, headless
//
// The window (TFrmItemDriveBuy) shows what the service holds besides the rows: the
// purchase and sale ICMS rates and the real markup. One entry serves one invoice's
// items in turn and keeps the figures' rates and the server date it read. QtCore
// only; UI thread only; dataset calls throw DataSetError, statements DbError, which
// PostItem alone turns into a Failed outcome.

#include "core/base/Outcome.h"
#include "core/lookups/SalePrice.h"
#include "platform/base/Money.h"
#include "purchasing/ItemTaxes.h"

#include <QHash>
#include <QString>

class ClientDataSet;
class DataField;
class ProductService;
class TDmDriveBuy;

class ItemDriveBuyEntry final
{
public:
    ItemDriveBuyEntry(TDmDriveBuy& module, ProductService& products);

    TDmDriveBuy& module() const { return m_dm; }

    // The one question the product's fiscal data takes: the product, its genre and
    // the oldest usable rule of its figure for the states (:UF_HOME, :UF_DEST), the
    // operation type (:TPT_ID) and the supplier's regime, its newest active price row
    // and its tax row of the company (:COP_ID).
    static QString FiscalDataSql(bool simplesSupplier);

    // "ICMS Compra", "ICMS Venda" and "Markup Real": shown, never stored.
    Money PurchaseRate() const { return m_purchaseRate; }
    Money SaleRate() const { return m_saleRate; }
    Money MarkupReal() const { return m_markupReal; }
    // "Tipo Lançamento": 0 "Valor" (item costs are amounts), 1 "Percentual"
    // (percentages of the unit cost), -1 nothing chosen.
    int TypeIndex() const { return m_typeIndex; }
    void SetTypeIndex(int index) { m_typeIndex = index; }
    // The exact figures of the last calculation, before the item's columns keep their
    // own decimals.
    const ItemIcms& LastIcms() const { return m_icms; }
    const InterstateShares& LastInterstate() const { return m_interstate; }
    const SalePriceOutput& LastCost() const { return m_cost; }

    // The editor opens on the item: the rates shown, the CFOP shown, "Valor", the
    // costs spread.
    void Show();

    // Mode 1: the product's fiscal data into the item (Refused "O Tipo da Operação
    // deve ser informado!" without an operation type; NotFound when no rule of its
    // figure fits the states, the supplier's regime and the operation). Mode 2: the
    // CFOP of the item, NotFound when the operation type does not allow it.
    // `forcedRate` replaces the item's rate in the ICMS value when above 0.
    Outcome LoadItemFiscalData(int mode, Money forcedRate = Money());
    // The CFOP of the product's figure for the states and the operation type into the
    // item; false (the CFOP cleared) when none fits.
    bool FindFigureCfop(const QString& destinationState, const QString& originState, int productId, int operationId);
    // The supplier's active reference of the product (either filter skipped at 0, the
    // reference text when given) into the item; false, nothing changed, when none.
    bool FindSupplierReference(int productId, int referenceId, const QString& supplierDocument,
                               const QString& reference = QString());
    // The price row's per-unit costs from the item's costs (see UnitItemCosts).
    void SpreadItemCosts(int typeIndex);
    // The cost formation into the price row; Refused "Erro ao gerar Sug. de Venda
    // Markup, Percentual não permitido!" with nothing changed when the figure's rates
    // or the supplier cost allow none.
    Outcome FormCost();
    // "Gravar" (mode empty: the checks in order, each Refused with its field) or the
    // import's post (mode "I": no checks, the unit cost from the total). Posts the
    // item and its price row; an item of value 0 (a supplier's free item) updates no
    // cost: its price row is dropped. Done may carry the cost formation's warning.
    Outcome PostItem(const QString& mode = QString());
    // Esc, "&Cancelar", closing: the item and its price row as they were.
    void Cancel();

    // The window's fields.
    Outcome BarcodeLeft(const QString& barcode);
    Outcome ProductEntered();
    Outcome ReferenceEntered();
    // A reference picked in the reference search: its product, by the reference.
    Outcome ReferenceChosen(const QString& reference);
    Outcome CfopEntered();
    void QuantityLeft();
    void UnitCostEntered();
    void TotalEntered();
    // A key in "Tipo Lançamento" or one of the item's costs; Enter forms the cost too.
    Outcome CostKey(bool enter);
    Outcome CstEntered();
    // Enter in a cost of the price row ("Markup", "Margem", "Desp. Adicional", ...).
    Outcome PriceCostEntered();

private:
    ClientDataSet* items() const;
    ClientDataSet* prices() const;
    DataField* invoice(const char* name) const;
    DataField* item(const char* name) const;
    DataField* price(const char* name) const;
    bool itemEditing() const;
    bool priceEditing() const;
    void editItem();
    void editPrice();
    bool supplierSimples() const;
    bool ownDocument() const;
    QString regime() const;
    Money supplierCost() const;
    void setSupplierCost(Money cost);
    Outcome loadProduct(Money forcedRate);
    Outcome testCfop();
    void updateMarkupReal();
    Outcome costIfAny();

    // The fields the rules name, by the address of the name they are written with.
    struct FieldCache {
        QHash<const char*, DataField*> fields;
        DataField* get(ClientDataSet* rows, const char* name);
    };

    TDmDriveBuy& m_dm;
    ProductService& m_products;
    mutable FieldCache m_invoiceFields;
    mutable FieldCache m_itemFields;
    mutable FieldCache m_priceFields;
    IcmsRates m_rates;
    Money m_purchaseRate;
    Money m_saleRate;
    Money m_markupReal;
    int m_typeIndex = 0;
    ItemIcms m_icms;
    InterstateShares m_interstate;
    SalePriceOutput m_cost;
};
