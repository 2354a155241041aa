/*
 * Fills the invoice's current item row with the product's fiscal data and taxes, checks it and
 * posts it to the item dataset. Entering a product or bar code leads to load, which chooses the
 * fiscal rule from the invoice's header, reads product, rule and stock together, sets the unit
 * price when that is due and stores what CalcSaleItemTaxes returns. PostItem runs the checks,
 * which call load again so that the taxes fit the final quantity and price, and then posts. The
 * calls share the price-loaded flag, the last statement and reading, and the tax rate and stock of
 * the last load. The discount and stock checks read fields written by an earlier load, so the
 * product has to be entered before the post.
 */
#include "invoicing/ItemDriveSaleEntry.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "invoicing/SaleItemTaxes.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "purchasing/StockLedger.h"
#include "registrations/FiscalRules.h"
#include "sales/TDmOrderSale.h"

#include <QStringList>

namespace {

// The columns of the fiscal-data question, read by their place.
enum FiscalColumn {
    // Each name is the position of its term in kFiscalTerms, so a new column goes at the same
    // place in both lists; cStock has to stay last because the count check below is built on it.
    cService, cDescription, cBarcode, cEmbSale, cValueDiscount, cNcm, cOrigin, cIpi, cFiscalCode, cTypeDiscount,
    cControlStock, cNetWeight, cGrossWeight, cCodAnp, cDesAnp, cUfAnp, cIpiReturn, cCest, cPriceSale, cGenre,
    cGenreClass, cGenreDescription, cRule, cCfop, cCfopCode, cSituation, cRate, cTypeMargin, cTypeValue, cStRate,
    cReduction, cEntryRate, cIssRate, cCsosn, cFcpRate, cDestinationRate, cInterstateRate, cShare, cIncidence, cPis,
    cCofins, cCstPis, cCstCofins, cTablePrice, cTaxRate, cStock,
};

// The terms rely on the aliases PRD, PRG, IFG, CFO and PRI given by FiscalDataSql, and on :COP_ID
// and :FIELD_PRICE, which load binds. A price column outside 0 to 2 matches no branch of the CASE
// and gives a null TABLEPRICE.
const char* const kFiscalTerms[] = {
    "COALESCE(PRD.PRD_SERVICE, 'N') AS PRD_SERVICE", "PRD.PRD_DESCRIPTION", "PRD.PRD_BARCODE", "PRD.PRD_EMBSALE",
    "PRD.PRD_VALUEDISCOUNT", "PRD.PRD_NCM", "PRD.PRD_ORIGEM", "PRD.PRD_IPI", "PRD.PRD_CODFISCAL", "PRD.PRD_TYPEDISCOUNT",
    "PRD.PRD_CONTROLSTOCK", "PRD.PRD_PSOLIQUIDO", "PRD.PRD_PSOBRUTO", "PRD.PRD_CODANP", "PRD.PRD_DESANP", "PRD.PRD_UFANP",
    "PRD.PRD_IPIRETURN", "PRD.PRD_CEST", "PRD.PRD_PRICESALE", "PRD.PRG_ID", "PRG.PRG_CLASS", "PRG.PRG_DESCRIPTION",
    "IFG.IFG_ID", "IFG.CFO_ID", "CFO.CFO_CODE", "IFG.IFG_OPERATION", "IFG.IFG_ALIQUOTA", "IFG.IFG_TYPEMARGIN",
    "IFG.IFG_TYPEVALUE", "IFG.IFG_REDCOMM", "IFG.IFG_REDUCTION", "IFG.IFG_SITENTRY", "IFG.IFG_ISSQNPERC", "IFG.IFG_CSOSN",
    "IFG.IFG_DIFICMSFCPUFDST", "IFG.IFG_DIFICMSUFDEST", "IFG.IFG_ICMSINTEREST", "IFG.IFG_ICMSPARTILHA",
    "(SELECT FIRST 1 PRP.PRP_INCIDE FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = PRD.PRD_ID AND PRP.COP_ID = :COP_ID "
    "AND PRP.PRP_STATUS = 'A' ORDER BY PRP.PRP_ID DESC) AS PRP_INCIDE",
    "PRI.PRI_PISSAIDA", "PRI.PRI_COFINSSAIDA", "PRI.PRI_CSTPISSAIDA", "PRI.PRI_CSTCOFINSSAIDA",
    // The newest active price row not made by a purchase order, its price by the
    // operation's TPT_FIELDPRICE (0 cost, 1 merchandise cost, 2 final price).
    "(SELECT FIRST 1 CASE CAST(:FIELD_PRICE AS INTEGER) WHEN 0 THEN PRP.PRP_PRICECUST WHEN 1 THEN PRP.PRP_CUSTMER "
    "WHEN 2 THEN PRP.PRP_PRICEEND END FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = PRD.PRD_ID AND PRP.PRP_STATUS = 'A' "
    "AND PRP.ODB_ID IS NULL AND PRP.SYS_DATE IS NOT NULL ORDER BY PRP.SYS_DATE DESC, PRP.PRP_ID DESC) AS TABLEPRICE",
    "(SELECT FIRST 1 TBT.TBT_ALQTA FROM TRIBUTEXPRODUCT TBT WHERE TBT.TBT_NCM = PRD.PRD_NCM) AS TBT_ALQTA",
    // The product's stock over the ledger's view of its active rows.
    "(SELECT SUM(STK.STOK_ACCT) FROM PRODUCTXSTOCKACCOUNT STK WHERE STK.PRD_ID = PRD.PRD_ID) AS STOCK",
};
// This catches a term added or dropped on one side only. Two terms swapped in one list still
// compile and would be read as each other.
static_assert(sizeof(kFiscalTerms) / sizeof(kFiscalTerms[0]) == cStock + 1, "one term per column");

const QString kNotConfigured = QStringLiteral("Produto não configurado para essa Figura Fiscal");

Money money(const QVariant& v)
{
    return VariantMoney(v);
}

// Trimmed so that a code padded with blanks still equals a one-letter literal such as "S".
QString text(const QVariant& v)
{
    return v.toString().trimmed();
}

// Only "S" counts as yes; an empty flag or another letter is a no.
bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

// A value already there is left as it is, so nothing is converted or announced again.
void store(DataField* f, Money value)
{
    // The null test is needed apart from the comparison: a null field gets its value written even
    // when that value is zero, so the row ends up holding 0 and not null.
    if (f->isNull() || FieldMoney(f) != value)
        f->setAsMoney(value);
}

} // namespace

// The left joins keep the product's row when no rule fits: IFG_ID then comes back null, while a
// missing or inactive product gives no row at all, and load tests the two cases separately. Only
// the rule's own values are put into `params` here; the caller still has to bind PRD_ID, COP_ID
// and FIELD_PRICE.
QString ItemDriveSaleEntry::FiscalDataSql(const FiscalRuleCriteria& criteria, QVariantMap& params)
{
    QStringList terms;
    for (const char* t : kFiscalTerms)
        terms << QString::fromLatin1(t);
    // The rule is chosen once for the product, then its row is read by its key.
    return QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM (SELECT P.*, (") + FiscalRuleSelection(criteria, params, QStringLiteral("P.FGA_ID")) +
           QStringLiteral(") AS RULE_ID FROM PRODUCT P WHERE P.PRD_ID = :PRD_ID AND P.PRD_STATUS = 'A') PRD "
                          "LEFT JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
                          "LEFT JOIN ITEMFIGUREAUDITING IFG ON IFG.IFG_ID = PRD.RULE_ID "
                          "LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
                          "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = PRD.PRD_ID AND PRI.COP_ID = :COP_ID");
}

// Only a reference is kept, so the module has to outlive the entry.
ItemDriveSaleEntry::ItemDriveSaleEntry(TDmDriveSale& module) : m_dm(module) {}

ClientDataSet* ItemDriveSaleEntry::items() const
{
    return m_dm.cdsItemDriveSale;
}

namespace {

// The hash compares the pointers, not the letters. Names must therefore be string literals, whose
// addresses stay valid and never come to hold another name; two copies of one literal merely take
// two entries for the same field.
DataField* CachedField(QHash<const char*, DataField*>& cache, const ClientDataSet& rows, const char* name)
{
    DataField*& found = cache[name];
    // A negative index marks a field that is no longer bound to its dataset, so it is looked up
    // again and the entry replaced.
    if (!found || found->index() < 0)
        found = rows.FieldByName(QString::fromLatin1(name));
    return found;
}

} // namespace

DataField* ItemDriveSaleEntry::item(const char* name) const
{
    return CachedField(m_itemFields, *m_dm.cdsItemDriveSale, name);
}

DataField* ItemDriveSaleEntry::invoice(const char* name) const
{
    return CachedField(m_invoiceFields, *m_dm.cdsDriveSale, name);
}

void ItemDriveSaleEntry::Show()
{
    // The choice goes into m_practiceLastPrice only; PostItem writes it back to the item as S or
    // N, and from then on the item's own answer wins over the parameter.
    const DataField* last = item("IDS_REPLASTPRICE");
    const int company = invoice("COP_ID")->asInteger();
    m_practiceLastPrice = last->isNull() ? m_dm.Parameter(QStringLiteral("REPLICATELASTPRICE"), company) == QLatin1String("1")
                                         : isYes(last);
}

bool ItemDriveSaleEntry::GrossProfitShown()
{
    return m_dm.Parameter(QStringLiteral("PISCOFINSLUCROBRUTO"), invoice("COP_ID")->asInteger()) == QLatin1String("1");
}

bool ItemDriveSaleEntry::UnitValueEditable()
{
    return m_dm.Parameter(QStringLiteral("UPDATEPRICE"), invoice("COP_ID")->asInteger()) == QLatin1String("1");
}

void ItemDriveSaleEntry::ProductFieldEntered()
{
    // The zero matters to load, which takes the table price only when the unit value is zero.
    // Without it the previous product's price would stay on the new one. Outside edit and insert
    // the row is left alone.
    const DataSetState s = items()->State();
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        item("IDS_VALUEUNIT")->setAsMoney(Money());
}

Outcome ItemDriveSaleEntry::LoadItemFiscalData(int mode)
{
    // The mode changes nothing: this path always asks the database anew, so price and stock are
    // current.
    Q_UNUSED(mode);
    return load(false);
}

// Nothing is written to the item until a row with a rule has been found, so each early return
// leaves the item's fields as they were. The `reuse` flag affects only where the reading comes
// from; the taxes are worked out again either way.
Outcome ItemDriveSaleEntry::load(bool reuse)
{
    // This is the one refusal of load; a product or rule not found is reported as Missing.
    // ProductEntered tells them apart by that and passes this message through unchanged.
    if (invoice("TPT_ID")->isNull())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo da Operação deve ser informado!"));
    if (item("PRD_ID")->isNull())
        return Outcome::Missing(QString(), QStringLiteral("PRD_ID"));

    // The rule the operation prices with: a service only by a rule of services
    // (finality 16); goods by the customer's kind (final consumer 14, Simples 19, any
    // other kind none of 14, 17 and 19), never by a rule of services.
    FiscalRuleCriteria criteria;
    criteria.companyId = invoice("COP_ID")->asInteger();
    criteria.origin = FieldText(invoice("CITUF"));
    criteria.destination = FieldText(invoice("UFPEOPLE"));
    criteria.operationTypeId = invoice("TPT_ID")->asInteger();
    // Both lists are cleared first because the criteria may still carry the service's finality
    // from the first question. The final consumer is tested before Simples, so a customer marked
    // as both is priced by 14.
    const auto goodsFinalities = [this](FiscalRuleCriteria& c) {
        c.finalities.clear();
        c.excludedFinalities.clear();
        if (isYes(invoice("PEO_CONSCONT")))
            c.finalities = {14};
        else if (isYes(invoice("PEO_OPTSIMPLES")))
            c.finalities = {19};
        else
            c.excludedFinalities = {14, 16, 17, 19};
    };
    // The item's post reads again what the product's Enter read a moment before: the
    // same question of the same item is answered from that reading.
    const auto ask = [this, reuse](const FiscalRuleCriteria& c) {
        // The key spells out every criterion set above, with + for a wanted and - for an excluded
        // finality. Company 1, SP to RJ, operation 5 and a final consumer give "1|SP|RJ|5|+14";
        // another kind of customer gives "1|SP|RJ|5|-14|-16|-17|-19". A criterion added to load
        // must be added here too, or a statement built for other values would be used again.
        QString key = QString::number(c.companyId) + QLatin1Char('|') + c.origin + QLatin1Char('|') + c.destination +
                      QLatin1Char('|') + QString::number(c.operationTypeId);
        for (int f : c.finalities)
            key += QStringLiteral("|+") + QString::number(f);
        for (int f : c.excludedFinalities)
            key += QStringLiteral("|-") + QString::number(f);
        // The product is a bound value and not part of the text, so one statement serves all items
        // with the same criteria.
        if (m_question.sql.isEmpty() || m_question.criteria != key) {
            QVariantMap ruleParams;
            m_question = {key, FiscalDataSql(c, ruleParams), ruleParams};
        }
        // A copy, so that the stored question keeps the rule's values alone and the item's are
        // added for each call.
        QVariantMap params = m_question.params;
        params.insert(QStringLiteral("PRD_ID"), item("PRD_ID")->asInteger());
        params.insert(QStringLiteral("COP_ID"), c.companyId);
        params.insert(QStringLiteral("FIELD_PRICE"), invoice("TPT_FIELDPRICE")->asInteger());
        // The values are compared as well as the key, so another product or another price column
        // since the last reading leads to a new query even when `reuse` is set.
        if (reuse && m_last.criteria == key && m_last.params == params)
            return m_last.result;
        m_last = {key, params, m_dm.Lookups().query(m_question.sql, params)};
        return m_last.result;
    };
    // Most products are goods: asked as goods first, and once more as a service when
    // the product turns out to be one.
    const bool wasService = FieldText(item("PRD_SERVICE")) == QLatin1String("S");
    // The first guess comes from the flag an earlier load left in the item. For a service already
    // loaded it is right at once, so the post's question equals the last reading and needs no
    // query.
    if (wasService)
        criteria.finalities = {16};
    else
        goodsFinalities(criteria);
    DbResult r = ask(criteria);
    // No row means that the product does not exist or is not active.
    if (r.isEmpty())
        return Outcome::Missing(QString(), QStringLiteral("PRD_ID"));
    const bool service = text(r.value(0, cService)) == QLatin1String("S");
    // The guess was wrong, so the rule just found belongs to the other kind and the question is
    // asked again. A service entered in a new row is first asked as goods and then with finality
    // 16.
    if (service != wasService) {
        if (service) {
            criteria.finalities = {16};
            // The goods' exclusions may contain 16, the very finality now wanted.
            criteria.excludedFinalities.clear();
        } else {
            goodsFinalities(criteria);
        }
        r = ask(criteria);
        if (r.isEmpty())
            return Outcome::Missing(QString(), QStringLiteral("PRD_ID"));
    }
    // The product exists but no rule fits it: the left join left the rule's key null.
    if (r.isNull(0, cRule))
        return Outcome::Missing(QString(), QStringLiteral("PRD_ID"));
    const auto col = [&r](FiscalColumn c) -> const QVariant& { return r.value(0, c); };

    // Nulls are copied too, so nothing of a product entered earlier stays in the row.
    item("IDS_NCM")->setValue(col(cNcm));
    item("PRD_DESCRIPTION")->setValue(col(cDescription));
    item("PRD_BARCODE")->setValue(col(cBarcode));
    item("PRG_ID")->setValue(col(cGenre));
    item("PRG_CLASS")->setValue(col(cGenreClass));
    item("PRG_DESCRIPTION")->setValue(col(cGenreDescription));
    item("PRP_INCIDE")->setValue(col(cIncidence));
    item("IDS_EMBSALE")->setValue(col(cEmbSale));
    item("PRD_CODANP")->setValue(col(cCodAnp));
    item("PRD_DESANP")->setValue(col(cDesAnp));
    item("PRD_UFANP")->setValue(col(cUfAnp));
    item("PRD_IPIRETURN")->setValue(col(cIpiReturn));
    item("PRD_VALUEDISCOUNT")->setValue(col(cValueDiscount));
    item("PRD_CEST")->setValue(col(cCest));
    item("PRD_IPI")->setValue(col(cIpi));
    item("PRD_ORIGEM")->setValue(col(cOrigin));
    item("IFG_ID")->setValue(col(cRule));
    item("CFO_ID")->setValue(col(cCfop));
    item("CFO_CODE")->setValue(col(cCfopCode));
    item("PRD_CODFISCAL")->setValue(col(cFiscalCode));
    item("PRD_CONTROLSTOCK")->setValue(col(cControlStock));
    item("PRD_TYPEDISCOUNT")->setValue(col(cTypeDiscount));
    // These are the weights of one unit; PostItem multiplies them by the quantity after its own
    // load has put them back here.
    store(item("IDS_PSOLIQUIDO"), money(col(cNetWeight)));
    store(item("IDS_PSOBRUTO"), money(col(cGrossWeight)));
    const QString serviceFlag = service ? QStringLiteral("S") : QStringLiteral("N");
    item("PRD_SERVICE")->setAsString(serviceFlag);
    item("IDS_SERVICE")->setAsString(serviceFlag);
    item("IDS_CSOSN")->setValue(col(cCsosn));
    // Kept for the post: the rate for the approximate tax, the stock for the quantity check. The
    // product's key goes with the stock so that availableStock can tell whether the figure still
    // belongs to the item.
    m_taxRate = money(col(cTaxRate));
    m_stock = money(col(cStock));
    m_stockProduct = item("PRD_ID")->asInteger();

    // The table price, as text, by the operation's price column.
    const Money table = invoice("TPT_FIELDPRICE")->asInteger() == 3 ? money(col(cPriceSale)) : money(col(cTablePrice));
    // Price column 3 takes the product's own PRD_PRICESALE; the other columns take what the CASE
    // chose from the price rows.
    item("VALUETABLE")->setAsString(table.toPlain(2));

    const QString incidence = text(col(cIncidence));
    const PisCofinsSituations situations =
        SalePisCofinsSituations(incidence, int(money(col(cCstPis)).toScaled(0)), int(money(col(cCstCofins)).toScaled(0)));
    item("IDS_CSTPISSAIDA")->setAsInteger(situations.pis);
    item("IDS_CSTCOFINSSAIDA")->setAsInteger(situations.cofins);

    // The price is set on the first load after the flag is cleared, and later loads keep what the
    // user typed. With a unit value of zero, a table price of 10.00 and a last price of 9.50, the
    // item gets 10.00 and then 9.50.
    if (!m_priceLoaded) {
        m_priceLoaded = true;
        if (FieldMoney(item("IDS_VALUEUNIT")).isZero())
            item("IDS_VALUEUNIT")->setAsMoney(table);
        if (m_practiceLastPrice) {
            const Money last = LastPriceDriveSale(m_dm.Connection(), invoice("PEO_ID")->asInteger(),
                                                  item("PRD_ID")->asInteger());
            // A last price of zero or less leaves the unit value alone; a positive one replaces
            // even a value that was typed.
            if (last > Money())
                item("IDS_VALUEUNIT")->setAsMoney(last);
        }
    }

    // Read only after the unit price is settled, because the taxes below are worked out on this
    // total.
    const Money total = FieldMoney(item("VALUETOTITEM"));
    store(item("IDS_VALUETOT"), total);

    SaleItemTaxInput in;
    in.service = service;
    in.cst = SaleItemCst(text(col(cOrigin)), text(col(cSituation)));
    in.quantity = FieldMoney(item("IDS_QUANTIDY"));
    in.total = total;
    in.ruleRate = money(col(cRate));
    in.reduction = money(col(cReduction));
    in.marginPercent = text(col(cTypeMargin)) == QLatin1String("P");
    in.margin = money(col(cTypeValue));
    in.stDebitRate = money(col(cStRate));
    in.stCreditRate = money(col(cEntryRate));
    in.issRate = money(col(cIssRate));
    in.fcpRate = money(col(cFcpRate));
    in.destinationRate = money(col(cDestinationRate));
    in.interstateRate = money(col(cInterstateRate));
    in.destinationShare = money(col(cShare));
    in.ipiRate = money(col(cIpi));
    in.pisRate = money(col(cPis));
    in.cofinsRate = money(col(cCofins));
    in.pisCofinsDue = PisCofinsDue(incidence);
    in.grossProfit = FieldMoney(item("IDS_VALUELUCRO"));
    in.ipiReturnPercent = money(col(cIpiReturn));
    // The base and rate the item holds now are part of the input, so they have to be read before
    // the results are stored over them.
    in.currentIcmsBase = FieldMoney(item("IDS_BCICMS"));
    in.currentIcmsRate = FieldMoney(item("IDS_ALIQICMS"));
    const SaleItemTaxes t = CalcSaleItemTaxes(in);

    item("IDS_CST")->setAsString(t.cst);
    store(item("IDS_IPIRETURN"), t.ipiReturn);
    store(item("IDS_BCICMS"), t.icmsBase);
    store(item("IDS_ALIQICMS"), t.icmsRate);
    store(item("IDS_VALUEICMS"), t.icms);
    store(item("IDS_BCST"), t.stBase);
    store(item("IDS_MVAIVA"), t.mva);
    store(item("IDS_ICMSSTDEBIT"), t.stDebitRate);
    store(item("IDS_ICMSDEBITST"), t.stDebit);
    store(item("IDS_ICMSSTCREDIT"), t.stCreditRate);
    store(item("IDS_ICMSCREDITST"), t.stCredit);
    store(item("IDS_ICMSST"), t.st);
    store(item("IDS_IPI"), t.ipiRate);
    store(item("IDS_VALUEIPI"), t.ipi);
    store(item("IDS_PIS"), t.pisRate);
    store(item("IDS_VALUEPIS"), t.pis);
    store(item("IDS_COFINS"), t.cofinsRate);
    store(item("IDS_VALUECOFINS"), t.cofins);
    // These four rates come straight from the rule and not from the calculation, so a service has
    // to be given zeros here.
    store(item("IDS_DIFICMSFCPUFDST"), service ? Money() : in.fcpRate);
    store(item("IDS_DIFICMSUFDEST"), service ? Money() : in.destinationRate);
    store(item("IDS_ICMSINTEREST"), service ? Money() : in.interstateRate);
    store(item("IDS_ICMSPARTILHA"), service ? Money() : in.destinationShare);
    store(item("IDS_BCUFDEST"), t.ufBase);
    store(item("IDS_FCPUFDEST"), t.fcp);
    store(item("IDS_ICMSUFDEST"), t.destinationIcms);
    store(item("IDS_ICMSUFREMET"), t.originIcms);
    store(item("IDS_BCISS"), t.issBase);
    store(item("IDS_ALIQISS"), t.issRate);
    store(item("IDS_VALUEISS"), t.iss);
    return Outcome::Success();
}

Outcome ItemDriveSaleEntry::ProductEntered()
{
    if (item("PRD_ID")->isNull())
        return Outcome::NothingToDo();
    // Cleared before the load, since the load is what sets the price and raises the flag again.
    m_priceLoaded = false;
    const Outcome loaded = LoadItemFiscalData(1);
    if (loaded.refused())
        return loaded;
    // The remaining failure is a product or rule not found, which gets one message on the product
    // field. Exceptions from the dataset or the database are not caught here and reach the caller.
    if (!loaded.ok())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), kNotConfigured);
    return loaded;
}

Outcome ItemDriveSaleEntry::BarcodeEntered(const QString& barcode)
{
    if (barcode.trimmed().isEmpty())
        return Outcome::NothingToDo();
    // An unknown bar code stores 0, which is not null, so ProductEntered still searches and
    // answers with its refusal instead of NothingToDo.
    item("PRD_ID")->setAsInteger(GetProductByBarcode(m_dm.Connection(), barcode));
    return ProductEntered();
}

QString ItemDriveSaleEntry::NegativeStockQuestion()
{
    // The text is also the key by which the answer is looked up in the confirmations, so question
    // and check must both take it from here.
    return QStringLiteral("Estoque negativo deseja continuar ? ");
}

Money ItemDriveSaleEntry::availableStock(int productId)
{
    // What this invoice debits already is stock it may use again: the save writes its
    // debits anew from the items.
    Money own;
    // Quantities are subtracted, so a debit row of -5 adds 5. With a balance of 3 the item may use
    // 8: a quantity of 8 passes and 9 is short. A closed dataset adds nothing.
    ClientDataSet* rows = m_dm.cdsProductxStock;
    if (rows->Active()) {
        const int product = rows->FieldByName(QStringLiteral("PRD_ID"))->index();
        const int quantity = rows->FieldByName(QStringLiteral("PRS_QTDE"))->index();
        const int status = rows->FieldByName(QStringLiteral("PRS_STATUS"))->index();
        // Only active rows of this product count. Rows are read by number, so the loop itself
        // makes no call to move the current row.
        for (int row = 0; row < rows->VisibleRowCount(); ++row)
            if (rows->ValueAt(row, product).toInt() == productId && text(rows->ValueAt(row, status)) == QLatin1String("A"))
                own -= money(rows->ValueAt(row, quantity));
    }
    // The stock the product's fiscal data brought, unless the item names another
    // product since.
    const Money stock = productId == m_stockProduct ? m_stock : StockBalance(m_dm.Connection(), productId);
    return stock + own;
}

// The checks stop at the first failure, and their order decides which field the user is sent to.
// Steps 1 to 3 use what the previous load wrote; steps 6 and 7 use the row as step 5 leaves it.
// After a question the whole list runs again with the answer.
Outcome ItemDriveSaleEntry::checks(const Confirmations& answers)
{
    const auto refused = [](const char* field, const QString& message) {
        return Outcome::Refusal(QString::fromLatin1(field), message);
    };
    const int company = invoice("COP_ID")->asInteger();
    // 1. The discount the product allows.
    if (!m_importMode) {
        const Money discount = FieldMoney(item("IDS_VALUEDISCOUNT"));
        if (!discount.isZero()) {
            // The limit itself is allowed: with 5.00 permitted, 5.00 passes and 5.01 is refused. A
            // discount on an item whose total is zero or less is refused as well.
            if (FieldMoney(item("PRD_VALUEDISCOUNT")) < discount || FieldMoney(item("VALUETOTITEM")) <= Money())
                return refused("IDS_VALUEDISCOUNT", QStringLiteral("Desconto maior que o desconto permitido!"));
        } else {
            // Turns an empty discount into a stored zero.
            store(item("IDS_VALUEDISCOUNT"), Money());
        }
    }
    // 2. The gross profit PIS is computed on.
    if (GrossProfitShown() && FieldMoney(item("IDS_VALUELUCRO")).isZero())
        return refused("IDS_VALUELUCRO", QStringLiteral("O Campo Lucro Bruto deve ser preenchido!"));
    // 3. The stock, when both the product and the operation move it.
    if (isYes(item("PRD_CONTROLSTOCK")) && isYes(invoice("TPT_GERESTOCK"))) {
        const Money quantity = FieldMoney(item("IDS_QUANTIDY"));
        if (availableStock(item("PRD_ID")->asInteger()) < quantity) {
            // Without the parameter a shortage is final; with it the shortage becomes a question,
            // and the post goes on only when `answers` already holds a yes.
            if (m_dm.Parameter(QStringLiteral("NOTCHECKSTOCK"), company) != QLatin1String("1"))
                return refused("IDS_QUANTIDY", QStringLiteral("Quantidade do Produto maior que o existente no Estoque !"));
            if (!answers.yes(NegativeStockQuestion()))
                return Outcome::Question(NegativeStockQuestion(), QStringLiteral("IDS_QUANTIDY"));
        }
    }
    // 4. The product.
    if (item("PRD_ID")->isNull() || item("PRD_ID")->asInteger() == 0)
        return refused("PRD_ID", QStringLiteral("O campo produto deve ser preenchido!"));
    // 5. Priced again for what the item holds now, its price kept.
    m_priceLoaded = true;
    // Quantity, discount or price may have changed since the product was entered, so the taxes are
    // worked out again, from the last reading if the question is the same. With the flag raised
    // just before, load skips its price step. A failure of any kind, a missing operation type
    // included, is reported on the product.
    const Outcome loaded = load(true);
    if (!loaded.ok())
        return refused("PRD_ID", QStringLiteral("O campo produto é inválido"));
    // 6. Goods need their NCM.
    if (FieldText(item("PRD_SERVICE")) == QLatin1String("N") && FieldText(item("IDS_NCM")).isEmpty())
        return refused("PRD_ID", QStringLiteral("O NCM do produto não pode ser vazio!"));
    // 7. A quantity above nothing and a unit value.
    if (item("IDS_QUANTIDY")->isNull() || FieldMoney(item("IDS_QUANTIDY")) <= Money())
        return refused("IDS_QUANTIDY", QStringLiteral("O campo quantidade deve ser preenchido!"));
    if (item("IDS_VALUEUNIT")->isNull() || FieldMoney(item("IDS_VALUEUNIT")).isZero())
        return refused("IDS_VALUEUNIT", QStringLiteral("O campo valor unitário deve ser preenchido!"));
    return Outcome::Success();
}

Outcome ItemDriveSaleEntry::PostItem(const Confirmations& answers)
{
    ClientDataSet* rows = items();
    try {
        // A row that is not being edited has nothing to post, so a repeated call after a
        // successful post does no harm.
        if (rows->State() != DataSetState::Edit && rows->State() != DataSetState::Insert)
            return Outcome::NothingToDo();
        // A refusal or question leaves the row in edit or insert, so the user can correct it and
        // post again.
        if (Outcome checked = checks(answers); !checked.ok())
            return checked;
        // 8. A new row keeps the placeholder key until the invoice's save draws the
        // keys of all its new rows at once.
        if (item("IDS_ID")->isNull())
            item("IDS_ID")->setAsInteger(TDmDriveSale::kNewItemKey);
        // 9. What the item stores of its editing.
        item("IDS_REPLASTPRICE")->setAsString(m_practiceLastPrice ? QStringLiteral("S") : QStringLiteral("N"));
        const Money quantity = FieldMoney(item("IDS_QUANTIDY"));
        // The load in checks has just restored the weights of one unit, which is why a second post
        // does not multiply twice. With 0.5 a unit and a quantity of 4 the item stores 2, and
        // editing it again starts from 0.5 and gives 2 once more.
        store(item("IDS_PSOLIQUIDO"), FieldMoney(item("IDS_PSOLIQUIDO")).mul(quantity, Rounding::HalfEven));
        store(item("IDS_PSOBRUTO"), FieldMoney(item("IDS_PSOBRUTO")).mul(quantity, Rounding::HalfEven));
        const Money total = FieldMoney(item("VALUETOTITEM"));
        store(item("IDS_VALUETOT"), total);
        // 10. The approximate tax of goods.
        if (FieldText(item("PRD_SERVICE")) == QLatin1String("N")) {
            // The rate is a percentage: a total of 200.00 at 13.45 gives 2690 and, divided by 100,
            // 26.90. Without a positive rate the tax is stored as zero; a service's field is not
            // touched.
            store(item("IDS_VALTRI"), m_taxRate > Money() ? total.mul(m_taxRate, Rounding::HalfEven)
                                                                 .div(Money::fromInt(100), Rounding::HalfEven)
                                                           : Money());
        }
        // 11. Posted.
        rows->Post();
        // 12. A service goes with one zero-valued row of its product that is no service.
        if (FieldText(item("IDS_SERVICE")) == QLatin1String("S"))
            appendCompanion();
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar item da nota de venda: ") + QString::fromUtf8(e.what()));
        return Outcome::Failure(ErrorMessage(e));
    }
}

void ItemDriveSaleEntry::appendCompanion()
{
    ClientDataSet* rows = items();
    // Product and columns are taken before Append, because item() reads the current row and that
    // will be the new one.
    const int product = item("PRD_ID")->asInteger();
    const int productIndex = item("PRD_ID")->index();
    const int serviceIndex = item("IDS_SERVICE")->index();
    // Any row of the same product that is no service will do, so posting the service again adds no
    // second companion.
    for (int row = 0; row < rows->VisibleRowCount(); ++row)
        if (rows->ValueAt(row, productIndex).toInt() == product && text(rows->ValueAt(row, serviceIndex)) == QLatin1String("N"))
            return;
    const ClientDataSet::Bookmark service = rows->GetBookmark();
    rows->Append();
    // Zeroed before the load, so that the row's taxes are worked out from empty amounts.
    for (const char* n : {"IDS_QUANTIDY", "IDS_VALUEUNIT", "IDS_VALUEDISCOUNT", "IDS_VALUETOT"})
        item(n)->setAsMoney(Money());
    item("IDS_ID")->setAsInteger(TDmDriveSale::kNewItemKey);
    item("PRD_ID")->setAsInteger(product);
    const bool keep = m_priceLoaded;
    // Raised for this load only: the unit value is zero, so load would otherwise fill in the table
    // price. The caller's flag is put back right after.
    m_priceLoaded = true;
    const Outcome loaded = load(true);
    m_priceLoaded = keep;
    if (!loaded.ok()) {
        // Drops the unfinished row before the error goes up to PostItem, which turns it into a
        // Failure.
        rows->Cancel();
        throw TivraError(QStringLiteral("Erro ao incluir o item complementar do serviço"));
    }
    // load has just marked the row as a service, after the product. The N replaces that mark and
    // is what the search above finds next time.
    item("IDS_SERVICE")->setAsString(QStringLiteral("N"));
    item("IDS_REPLASTPRICE")->setAsString(QStringLiteral("N"));
    // load also brought the product's unit weights, which a row of quantity zero must not carry.
    store(item("IDS_PSOLIQUIDO"), Money());
    store(item("IDS_PSOBRUTO"), Money());
    rows->Post();
    // Goes back to the service row, so the caller finds the current row where it was before the
    // companion was added.
    if (service != 0 && rows->BookmarkValid(service))
        rows->GotoBookmark(service);
}

void ItemDriveSaleEntry::Cancel()
{
    // Outside edit and insert there is nothing to undo, so closing the editor after a post leaves
    // the posted item alone.
    const DataSetState s = items()->State();
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        items()->Cancel();
}
