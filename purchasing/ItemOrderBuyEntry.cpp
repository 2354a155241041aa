/*
 * Copies a product's data into the order's current item and price rows, then checks and posts the
 * item. Product code, bar code and the final save all reach the same lookup, LoadProduct, so they
 * fill the same columns. The rows live in the data module and are the only state shared between
 * calls. The item row must be in insert or edit before a bar code or the save has an effect.
 * PostItem turns exceptions into outcomes, while the other methods let them through.
 */
#include "purchasing/ItemOrderBuyEntry.h"

#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ReadShapes.h"
#include "platform/base/TivraError.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TDmOrderBuy.h"

namespace {

// Fields are looked up by name at each call and no pointer is kept, so a Record stays cheap to
// build wherever a row is needed.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    DataField* operator()(const QString& name) const { return cds->FieldByName(name); }
};

bool editing(const ClientDataSet* rows)
{
    return rows->State() == DataSetState::Edit || rows->State() == DataSetState::Insert;
}

// Text of spaces alone counts as blank, but a numeric 0 does not, which is why PostItem tests
// PRD_ID for 0 separately.
bool blank(const DataField* f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}

// The price row is a subselect, not a join, so a product without an active price row in the
// company still returns its line, with PRP_INCIDE null. With several active rows the highest
// PRP_ID wins.
QString productSql()
{
    return QStringLiteral("SELECT ") + ProductForSaleColumns(u"PRD") +
           QStringLiteral(", PRD.FGA_ID, PRD.PRD_MRGLUCRO, PRD.PRD_MARKUP, "
                          "(SELECT FIRST 1 PRP.PRP_INCIDE FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = PRD.PRD_ID "
                          "AND PRP.COP_ID = :COP_ID AND PRP.PRP_STATUS = 'A' ORDER BY PRP.PRP_ID DESC) AS PRP_INCIDE "
                          "FROM PRODUCT PRD WHERE PRD.PRD_STATUS = 'A' AND PRD.PRD_ID = :ID");
}

const char* const kPriceFailed = "Erro ao gerar Preço de Venda, Preço não calculado!";

} // namespace

ItemOrderBuyEntry::ItemOrderBuyEntry(TDmOrderBuy& module) : m_dm(module) {}

Outcome ItemOrderBuyEntry::LoadProduct()
{
    const Record order{m_dm.cdsOrderBuy};
    if (blank(order("TPT_ID")))
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo da Operação deve ser informado!"));
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    const Record item{items};
    if (blank(item("PRD_ID")))
        return Outcome::Missing();
    const DbResult r = m_dm.Lookup(productSql(), {{QStringLiteral("ID"), item("PRD_ID")->asInteger()},
                                                  {QStringLiteral("COP_ID"), order("COP_ID")->asInteger()}});
    if (r.isEmpty())
        return Outcome::Missing();
    // Edit comes only after the lookup found a product, so a refusal or an unknown key leaves the
    // item untouched.
    if (!editing(items))
        items->Edit();
    for (const QString& name : ProductForSaleFields())
        item(name)->setValue(r.value(0, name));
    // The packing unit is cut to three characters after trimming: "CAIXA" is kept as "CAI".
    item("IOB_EMBSALE")->setAsString(r.value(0, "PRD_EMBSALE").toString().trimmed().left(3));
    item("IOB_VALUETOT")->setAsMoney(item("VALUETOTITEM")->asMoney());
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    // A price row that is not open is skipped without an error; PostItem relies on this and runs
    // the lookup again once it has appended one.
    if (editing(prices)) {
        const Record price{prices};
        price("FGA_ID")->setValue(r.value(0, "FGA_ID"));
        price("PRP_INCIDE")->setValue(r.value(0, "PRP_INCIDE"));
        price("PRD_MRGLUCRO")->setValue(r.value(0, "PRD_MRGLUCRO"));
        price("PRP_PRICESALE")->setValue(r.value(0, "PRD_PRICESALE"));
        price("PRP_PERCMARKUP")->setValue(r.value(0, "PRD_MARKUP"));
    }
    return {};
}

Outcome ItemOrderBuyEntry::ProductEntered()
{
    const Outcome r = LoadProduct();
    // Only NotFound is reworded for the product field; a refusal for the missing operation type
    // passes through with its own field.
    if (r.kind == Outcome::NotFound)
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    return r;
}

// With entered true, an unknown bar code still writes product 0 and quantity 1 to the item and
// goes on to the lookup, so that the user gets a warning. With entered false, it leaves the item
// as it was and stays silent.
Outcome ItemOrderBuyEntry::byBarcode(const QString& barcode, bool entered)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return Outcome::NothingToDo();
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    if (!editing(items))
        return Outcome::NothingToDo();
    const int product = GetProductByBarcode(m_dm.Connection(), code);
    if (product == 0 && !entered)
        return Outcome::NothingToDo();
    const Record item{items};
    // Passing through the EAN of the product the item already holds changes nothing.
    if (!entered && product == item("PRD_ID")->asInteger())
        return Outcome::NothingToDo();
    item("PRD_ID")->setAsInteger(product);
    // The quantity starts again at 1 here, replacing one already typed.
    item("IOB_QUANTIDY")->setAsMoney(Money::fromInt(1));
    // The price type is compared as trimmed text. The unit value is set before ProductEntered
    // because that lookup also copies the item's total.
    if (product != 0 && m_dm.cdsOrderBuy->FieldByName(QStringLiteral("TPT_FIELDPRICE"))->asString().trimmed() == QLatin1String("3")) {
        const QVariant price = m_dm.Lookup(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = :ID"),
                                           {{QStringLiteral("ID"), product}})
                                   .value(0, 0);
        item("IOB_VALUEUNIT")->setAsMoney(AmountOf(price));
    }
    return ProductEntered();
}

Outcome ItemOrderBuyEntry::BarcodeEntered(const QString& barcode)
{
    return byBarcode(barcode, true);
}

Outcome ItemOrderBuyEntry::BarcodeLeft(const QString& barcode)
{
    return byBarcode(barcode, false);
}

Outcome ItemOrderBuyEntry::PostItem()
{
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    if (!editing(items))
        return Outcome::NothingToDo();
    const Record item{items};
    try {
        // The checks run in the order product, quantity, unit value, and the first failure
        // returns, so the user is sent to one field at a time.
        if (blank(item("PRD_ID")) || item("PRD_ID")->asInteger() == 0)
            return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("O campo produto deve ser preenchido!"));
        // The product is read again even if it was loaded before, since PRD_ID may have changed
        // without a lookup; this also refreshes the item's product columns.
        const Outcome found = LoadProduct();
        if (found.refused())
            return found;
        if (!found.ok())
            return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("O campo produto é inválido"));
        const Money quantity = AmountOf(item("IOB_QUANTIDY")->value());
        if (quantity.isZero())
            return Outcome::Refusal(QStringLiteral("IOB_QUANTIDY"), QStringLiteral("O campo quantidade deve ser preenchido!"));
        if (quantity < Money())
            return Outcome::Refusal(QStringLiteral("IOB_QUANTIDY"), QStringLiteral("A quantidade não pode ser negativa!"));
        const Money unit = AmountOf(item("IOB_VALUEUNIT")->value());
        if (unit.isZero())
            return Outcome::Refusal(QStringLiteral("IOB_VALUEUNIT"),
                                    QStringLiteral("O campo valor unitário deve ser preenchido!"));
        if (unit < Money())
            return Outcome::Refusal(QStringLiteral("IOB_VALUEUNIT"), QStringLiteral("O valor unitário não pode ser negativo!"));
        // Only an item without a key gets the new-row key; an existing item keeps its own, so its
        // save remains an update.
        if (item("IOB_ID")->isNull())
            item("IOB_ID")->setAsInteger(TDmOrderBuy::kNewKey);
        if (item("IOB_VALUEOTHERDESP")->isNull())
            item("IOB_VALUEOTHERDESP")->setAsMoney(Money());
        // The lookup above skipped the price row if none was open. It is appended here and
        // LoadProduct runs a second time to give it the fiscal figure, incidence, margin and
        // markup before FillPriceRow prices it.
        if (!editing(prices)) {
            prices->Append();
            prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmOrderBuy::kNewKey);
            prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
            LoadProduct();
        }
        // A false result returns before the item is posted, so the user can correct it and save
        // again.
        if (!m_dm.FillPriceRow(TDmOrderBuy::kNewKey))
            return Outcome::Failure(QString::fromUtf8(kPriceFailed));
        // Quantity or unit value may have changed since the product was entered, so the total is
        // copied once more just before posting.
        item("IOB_VALUETOT")->setAsMoney(item("VALUETOTITEM")->asMoney());
        items->Post();
        return {};
    } catch (const std::exception& e) {
        // A TivraError carries its own text; other exceptions give theirs through what(), read as
        // UTF-8. The rows are not cancelled here, which leaves that to the caller.
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(t ? t->message() : QString::fromUtf8(e.what()));
    }
}

// Each row is tested on its own, so calling this with one or neither of them open is harmless.
void ItemOrderBuyEntry::Cancel()
{
    if (editing(m_dm.cdsItemOrderBuy))
        m_dm.cdsItemOrderBuy->Cancel();
    if (editing(m_dm.cdsPriceProduct))
        m_dm.cdsPriceProduct->Cancel();
}
