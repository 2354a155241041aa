#pragma once
// The item editor of a sales invoice without its window: it finds the product and the
// rule of its fiscal figure that prices the operation (FindFiscalRule's choice, read
// with the product's data in one question), sets the table or the customer's last
// price, works out the item's ICMS with its reduction, the substitution, IPI, PIS,
// COFINS, the interstate sharing, the returned IPI and, for a service, ISS, runs the
// post's checks in their order and posts the item (and a service's zero-valued
// companion row). Nothing reaches the database here: the rows wait in the invoice's
// datasets for its save, which gives the new rows their keys.
//
//     ItemDriveSaleEntry entry(dm);       // the item row in insert or edit
//     items->FieldByName("PRD_ID")->setAsInteger(7);
//     if (const Outcome r = entry.ProductEntered(); !r.ok()) ...   // warn, focus r.field
//     ...
//     const Outcome posted = entry.PostItem();   // a Confirm asks NegativeStockQuestion()
//
// The window (TFrmItemDriveSale) is a thin form over it; the import of orders and
// counter sales drives it in import mode. One entry serves one invoice's items in
// turn; the price-loaded flag is its own. QtCore only; UI thread only; dataset calls
// throw DataSetError and statements DbError, which PostItem turns into a Failed
// outcome.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/db/DbResult.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

class ClientDataSet;
class DataField;
class TDmDriveSale;
struct FiscalRuleCriteria;

class ItemDriveSaleEntry final
{
public:
    explicit ItemDriveSaleEntry(TDmDriveSale& module);

    TDmDriveSale& module() const { return m_dm; }

    // The one question of the product's fiscal data for the rule `criteria` select
    // (its values added to `params`): the product, its genre, the rule with its CFOP,
    // the company's tax row and incidence, the table price of `fieldPrice`, the
    // approximate tax rate of its NCM and its stock.
    static QString FiscalDataSql(const FiscalRuleCriteria& criteria, QVariantMap& params);

    // Import: the post accepts the sale's discounts without the discount check.
    void SetImportMode(bool on) { m_importMode = on; }
    bool ImportMode() const { return m_importMode; }
    // "Prática último preço": the customer's last price becomes the unit price.
    void SetPracticeLastPrice(bool on) { m_practiceLastPrice = on; }
    bool PracticeLastPrice() const { return m_practiceLastPrice; }
    // The next LoadItemFiscalData sets the unit price again (a new product, the
    // check box clicked); the post reloads the item keeping the price it has.
    void ReloadPrice() { m_priceLoaded = false; }
    bool PriceLoaded() const { return m_priceLoaded; }

    // The editor opens on the item: the check box as the item has it, or as
    // REPLICATELASTPRICE says for an item that never had it.
    void Show();
    // "Lucro Bruto" is shown and required (PISCOFINSLUCROBRUTO 1).
    bool GrossProfitShown();
    // The unit value may be typed (UPDATEPRICE 1).
    bool UnitValueEditable();

    // Mode 1: the product's fiscal data and taxes into the item. Refused on TPT_ID
    // "O Tipo da Operação deve ser informado!" without an operation type; NotFound on
    // PRD_ID when the product or a rule that fits is missing.
    Outcome LoadItemFiscalData(int mode = 1);
    // Enter in the product: the price set again and the fiscal data loaded; refused
    // on PRD_ID "Produto não configurado para essa Figura Fiscal" when none fits.
    Outcome ProductEntered();
    // Enter in the bar code: the product of that bar code (0 when none), then
    // ProductEntered.
    Outcome BarcodeEntered(const QString& barcode);
    // Entering the product field clears the unit value.
    void ProductFieldEntered();

    // Asked by PostItem when the stock is short and the shop lets it go negative
    // (NOTCHECKSTOCK 1).
    static QString NegativeStockQuestion();
    // "&Gravar": the checks in order (each Refused with its field), then the item
    // posted, and for a service its companion row once. Done; Confirm for the
    // negative stock unless `answers` holds it; Failed when something broke.
    Outcome PostItem(const Confirmations& answers = {});
    // Esc, "&Cancelar", closing: the item as it was.
    void Cancel();

private:
    ClientDataSet* items() const;
    DataField* item(const char* name) const;
    DataField* invoice(const char* name) const;
    // The fiscal data into the item; `reuse` answers the same question as the last
    // one from its reading.
    Outcome load(bool reuse);
    Outcome checks(const Confirmations& answers);
    Money availableStock(int productId);
    void appendCompanion();

    TDmDriveSale& m_dm;
    // The fields item() and invoice() found, by the name's text: a module's field
    // objects live as long as it does, and one still bound is the one FieldByName gives.
    mutable QHash<const char*, DataField*> m_itemFields;
    mutable QHash<const char*, DataField*> m_invoiceFields;
    bool m_importMode = false;
    bool m_practiceLastPrice = false;
    bool m_priceLoaded = false;
    Money m_taxRate; // TBT_ALQTA of the item's NCM, from its last load
    Money m_stock;   // the stock of the product of the last load
    int m_stockProduct = 0;
    // The fiscal-data statement of the last criteria asked (built once for them),
    // and the last reading made with it.
    struct Question {
        QString criteria;
        QString sql;
        QVariantMap params;
    } m_question;
    struct Reading {
        QString criteria;
        QVariantMap params;
        DbResult result;
    } m_last;
};
