/*
 * Fills, prices and saves one item of a purchase invoice, together with the product price row that
 * goes with it. The entry handlers write into the item and price datasets of the shared data
 * module, which hold nearly all the working state. loadProduct brings in the fiscal data,
 * SpreadItemCosts puts the item's costs on the price row as unit costs, and FormCost reads them
 * there to work out cost and sale prices, so the three depend on that order. PostItem runs the
 * chain again, without the load for an import, before it posts both rows; Cancel drops the pending
 * edits.
 */
#include "purchasing/ItemDriveBuyEntry.h"

#include "core/helpers/HelperError.h"
#include "core/helpers/Pricing.h"
#include "platform/base/TivraError.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/FiscalRules.h"
#include "registrations/ProductService.h"

namespace {

// FormCost answers with this text when CalcSalePrice turns the figures down; PostItem passes it on
// as a notice and still saves the item.
const QString kCostFailed = QStringLiteral("Erro ao gerar Sug. de Venda Markup, Percentual não permitido!");

} // namespace

namespace {

// The columns of the fiscal-data question, in the order it selects them: a column is
// read by its place, not looked up by its name for every item.
enum FiscalColumn {
    cDescription, cEmbSale, cValueDiscount, cFigure, cNcm, cIpi, cFiscalCode, cTypeDiscount, cControlStock, cWarranty,
    cMargin, cMarkup, cSalePrice, cProductCofins, cIncidence, cOrigin, cDestination, cEntryIpi, cPis, cCofins,
    cCstPis, cCstCofins, cGenre, cGenreClass, cGenreDescription, cCfop, cCfopCode, cRule, cRate, cTypeMargin,
    cTypeValue, cStRate, cReduction, cEntryRate, cFinality, cCsosn, cFcpRate, cDestinationRate, cInterstateRate,
    cShare, cCst,
};

// The last term joins an origin digit to IFG_OPERATION: origin NC with operation 60 gives 060.
// With a null operation just the digit 0 is left, a short code that PostItem completes later
// according to the regime.
const char* const kFiscalTerms[] = {
    "PRD.PRD_DESCRIPTION", "PRD.PRD_EMBSALE", "PRD.PRD_VALUEDISCOUNT", "PRD.FGA_ID", "PRD.PRD_NCM", "PRD.PRD_IPI",
    "PRD.PRD_CODFISCAL", "PRD.PRD_TYPEDISCOUNT", "PRD.PRD_CONTROLSTOCK", "PRD.PRD_GARANTIA", "PRD.PRD_MRGLUCRO",
    "PRD.PRD_MARKUP", "PRD.PRD_PRICESALE", "PRD.PRD_COFINS", "PRP.PRP_INCIDE", "PRP.PRP_UFORIGEM", "PRP.PRP_UFDESTINO",
    "PRP.PRP_IPIENTRADA", "PRI.PRI_PISSAIDA AS PIS", "PRI.PRI_COFINSSAIDA AS COFINS", "PRI.PRI_CSTPISENTRADA",
    "PRI.PRI_CSTCOFINSENTRADA", "PRG.PRG_ID", "PRG.PRG_CLASS", "PRG.PRG_DESCRIPTION", "CFO.CFO_ID", "CFO.CFO_CODE",
    "IFG.IFG_ID", "IFG.IFG_ALIQUOTA", "IFG.IFG_TYPEMARGIN", "IFG.IFG_TYPEVALUE", "IFG.IFG_REDCOMM", "IFG.IFG_REDUCTION",
    "IFG.IFG_SITENTRY", "IFG.IFG_FINALITY", "IFG.IFG_CSOSN", "IFG.IFG_DIFICMSFCPUFDST", "IFG.IFG_DIFICMSUFDEST",
    "IFG.IFG_ICMSINTEREST", "IFG.IFG_ICMSPARTILHA",
    "CAST(CASE PRD.PRD_ORIGEM WHEN 'NC' THEN '0' WHEN 'ID' THEN '1' WHEN 'MI' THEN '2' ELSE '' END "
    "|| COALESCE(IFG.IFG_OPERATION, '') AS VARCHAR(5)) AS CST",
};
// This checks the count alone, so cCst has to stay the last column. Two swapped terms would still
// compile and feed the wrong fields, which is why a new column goes into the enum and the list at
// the same place.
static_assert(sizeof(kFiscalTerms) / sizeof(kFiscalTerms[0]) == cCst + 1, "one term per column");

// Genre, figure, active rule, CFOP and operation type are inner joins: a product lacking one of
// them gives no row, and loadProduct answers Missing. Price and tax rows are left joins, so their
// columns may be null. The price row is the one with the highest id among the active ones. When
// several rules fit, the lowest IFG_ID wins. A rule with a null finality matches neither variant
// of the filter.
QString buildFiscalDataSql(bool simplesSupplier)
{
    QStringList terms;
    for (const char* t : kFiscalTerms)
        terms << QString::fromLatin1(t);
    return QStringLiteral("SELECT FIRST 1 ") + terms.join(QStringLiteral(", ")) +
           QStringLiteral(
               " FROM PRODUCT PRD "
               "INNER JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
               "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "
               "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID "
               "AND (IFG.IFG_STATUS IS NULL OR IFG.IFG_STATUS = 'A') "
               "AND IFG.IFG_UFHOME = :UF_HOME AND IFG.IFG_DESTINATION = :UF_DEST "
               "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
               "INNER JOIN ITEMTYPEOPERATION ITP ON ITP.CFO_ID = CFO.CFO_ID AND ITP.TPT_ID = :TPT_ID "
               "LEFT JOIN PRICEPRODUCT PRP ON PRP.PRP_ID = (SELECT MAX(P2.PRP_ID) FROM PRICEPRODUCT P2 "
               "WHERE P2.PRD_ID = PRD.PRD_ID AND P2.PRP_STATUS = 'A') "
               "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = PRD.PRD_ID AND PRI.COP_ID = :COP_ID "
               "WHERE PRD.PRD_ID = :PRD_ID AND PRD.PRD_STATUS = 'A' AND ") +
           (simplesSupplier ? QStringLiteral("IFG.IFG_FINALITY = '15'") : QStringLiteral("IFG.IFG_FINALITY <> '15'")) +
           QStringLiteral(" ORDER BY IFG.IFG_ID");
}

} // namespace

// Both texts are built once, on first use, and reused for every later item; the values that change
// go in as bound parameters.
QString ItemDriveBuyEntry::FiscalDataSql(bool simplesSupplier)
{
    static const QString simples = buildFiscalDataSql(true);
    static const QString other = buildFiscalDataSql(false);
    return simplesSupplier ? simples : other;
}

namespace {

// The join on the operation type makes this a validity check too: a CFOP that exists but is not
// tied to the invoice's operation gives no row. testCfop reads code and description by position.
const char* const kCfopSql =
    "SELECT CFO.CFO_CODE, CFO.CFO_DESCRIPTION FROM CODEFISCOOPERATION CFO "
    "INNER JOIN ITEMTYPEOPERATION ITP ON ITP.CFO_ID = CFO.CFO_ID WHERE ITP.TPT_ID = :TPT_ID AND CFO.CFO_ID = :CFO_ID";

Money money(const QVariant& v)
{
    return AmountOf(v);
}

bool blank(const DataField* f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}

// The rules work some figures out more than once; a value already there is left as
// it is, so nothing is converted or announced again.
void store(DataField* f, Money value)
{
    // The null test comes first so that a zero is still written to an empty field, which then
    // holds 0 instead of null.
    if (f->isNull() || f->asMoney() != value)
        f->setAsMoney(value);
}

} // namespace

ItemDriveBuyEntry::ItemDriveBuyEntry(TDmDriveBuy& module, ProductService& products)
    : m_dm(module), m_products(products), m_rates(module.Connection())
{
}

ClientDataSet* ItemDriveBuyEntry::items() const
{
    return m_dm.cdsItemDriveBuy;
}

ClientDataSet* ItemDriveBuyEntry::prices() const
{
    return m_dm.cdsPriceProduct;
}

// The key is the field name alone, so one cache may serve one dataset only; that is why invoice,
// item and price rows each have their own. A name asked for the first time starts as a null entry
// and is looked up below.
DataField* ItemDriveBuyEntry::FieldCache::get(ClientDataSet* rows, const char* name)
{
    // A dataset keeps its field objects for its whole life; one the layout no longer
    // binds is looked up again.
    DataField*& f = fields[name];
    if (!f || f->index() < 0)
        f = rows->FieldByName(QString::fromLatin1(name));
    return f;
}

DataField* ItemDriveBuyEntry::invoice(const char* name) const
{
    return m_invoiceFields.get(m_dm.cdsDriveBuy, name);
}

DataField* ItemDriveBuyEntry::item(const char* name) const
{
    return m_itemFields.get(items(), name);
}

DataField* ItemDriveBuyEntry::price(const char* name) const
{
    return m_priceFields.get(prices(), name);
}

bool ItemDriveBuyEntry::itemEditing() const
{
    const DataSetState s = items()->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

bool ItemDriveBuyEntry::priceEditing() const
{
    const DataSetState s = prices()->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

// An item already in Edit or Insert is left alone, so a method can call this ahead of its writes
// without disturbing an insert under way.
void ItemDriveBuyEntry::editItem()
{
    if (!itemEditing())
        items()->Edit();
}

// Makes sure there is a price row to write to: an open one is kept, an empty dataset gets a new
// row with the placeholder key and status A, and otherwise the current row goes into edit.
void ItemDriveBuyEntry::editPrice()
{
    if (priceEditing())
        return;
    if (prices()->IsEmpty()) {
        prices()->Append();
        price("PRP_ID")->setAsInteger(TDmDriveBuy::kNewKey);
        price("PRP_STATUS")->setAsString(QStringLiteral("A"));
        return;
    }
    prices()->Edit();
}

// Chooses between finality 15 and the others, both in the fiscal-data query and in the rate
// lookups. Anything but S, a blank included, counts as no.
bool ItemDriveBuyEntry::supplierSimples() const
{
    return invoice("SUP_OPTSIMPLES")->asString().trimmed() == QLatin1String("S");
}

// Decides the status PostItem gives the price row, and goes into CalcSalePrice as shopIsIssuer.
bool ItemDriveBuyEntry::ownDocument() const
{
    return invoice("DVB_THIRD")->asString().trimmed() == QLatin1String("P");
}

// The codes acted on here are LR, LP, SI and II. An unknown or blank one falls through to the
// defaults of each caller.
QString ItemDriveBuyEntry::regime() const
{
    return invoice("COP_REGFED")->asString().trimmed();
}

// The cost lives on the price row, not on the item. IDB_VALUEUNIT is the item's own figure and
// counts in the cost calculation only once a handler or PostItem has copied it over with
// setSupplierCost.
Money ItemDriveBuyEntry::supplierCost() const
{
    return price("PRP_PRICECUST")->asMoney();
}

void ItemDriveBuyEntry::setSupplierCost(Money cost)
{
    editPrice();
    price("PRP_PRICECUST")->setAsMoney(cost);
}

// Prepares the figures for an item being displayed. Rates are refreshed only if the item has a
// fiscal figure; otherwise those of the previous item stay. For an item being edited it also opens
// the price row through SpreadItemCosts, and the quantity, unit cost and total handlers do nothing
// until that row is open.
void ItemDriveBuyEntry::Show()
{
    m_markupReal = Money();
    if (!item("FGA_ID")->isNull()) {
        const int figure = item("FGA_ID")->asInteger();
        const Money own = item("IDB_ALIQICMS")->asMoney();
        // A rate stored on the item wins, even a stored zero; the rule's rate is asked for only
        // when the field is null. The maximum with zero turns a negative answer into 0.
        m_purchaseRate = !item("IDB_ALIQICMS")->isNull()
                             ? own
                             : std::max(Money(), m_rates.rate(figure, supplierSimples() ? 15 : 1, invoice("CIT_UF")->asString().trimmed()));
        m_saleRate = std::max(Money(), m_rates.rate(figure, 2, invoice("CITUF")->asString().trimmed()));
    }
    m_typeIndex = 0;
    if (itemEditing()) {
        if (!item("CFO_ID")->isNull())
            testCfop();
        SpreadItemCosts(0);
    }
}

// Mode 1 loads the product's fiscal data, mode 2 checks the CFOP, and any other number answers
// Missing without touching the item. The forced rate matters to mode 1 alone.
Outcome ItemDriveBuyEntry::LoadItemFiscalData(int mode, Money forcedRate)
{
    if (mode == 1)
        return loadProduct(forcedRate);
    if (mode == 2)
        return testCfop();
    return Outcome::Missing();
}

// Refreshes the CFOP's code and description from the database. Code and description are cleared
// when the CFOP does not fit the operation, but CFO_ID keeps what was entered.
Outcome ItemDriveBuyEntry::testCfop()
{
    editItem();
    // With either key null the query is skipped and an empty result stands in, so this case ends
    // in the same clearing as a CFOP that was not found.
    const DbResult r = item("CFO_ID")->isNull() || invoice("TPT_ID")->isNull()
                           ? DbResult()
                           : m_dm.Lookup(QString::fromLatin1(kCfopSql), {{QStringLiteral("TPT_ID"), invoice("TPT_ID")->asInteger()},
                                                                        {QStringLiteral("CFO_ID"), item("CFO_ID")->asInteger()}});
    if (r.isEmpty()) {
        item("CFO_CODE")->clear();
        item("CFO_DESCRIPTION")->clear();
        return Outcome::Missing();
    }
    item("CFO_CODE")->setValue(r.value(0, 0));
    item("CFO_DESCRIPTION")->setValue(r.value(0, 1));
    return {};
}

// Runs the fiscal-data query for the item's product and spreads its one row over item and price
// row, then works out ICMS, PIS, COFINS and the interstate shares. It answers Refusal without an
// operation type and Missing without a product or a matching rule; callers turn Missing into their
// own message.
Outcome ItemDriveBuyEntry::loadProduct(Money forcedRate)
{
    if (invoice("TPT_ID")->isNull())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo da Operação deve ser informado!"));
    if (item("PRD_ID")->isNull())
        return Outcome::Missing();
    const bool simples = supplierSimples();
    // The two field names differ by an underscore only: CIT_UF is the state the goods come from,
    // CITUF the state they go to. Swapping them would select the rules of the opposite direction.
    const QString originState = invoice("CIT_UF")->asString().trimmed();
    const QString companyState = invoice("CITUF")->asString().trimmed();
    const DbResult r = m_dm.Lookup(FiscalDataSql(simples), {{QStringLiteral("PRD_ID"), item("PRD_ID")->asInteger()},
                                                            {QStringLiteral("UF_HOME"), originState},
                                                            {QStringLiteral("UF_DEST"), companyState},
                                                            {QStringLiteral("TPT_ID"), invoice("TPT_ID")->asInteger()},
                                                            {QStringLiteral("COP_ID"), invoice("COP_ID")->asInteger()}});
    if (r.isEmpty())
        return Outcome::Missing();
    const auto q = [&r](FiscalColumn column) -> const QVariant& { return r.value(0, int(column)); };
    // Both rows are opened only after the query has found something, so a Missing answer leaves
    // them as they were.
    editItem();
    editPrice();
    // These fields are overwritten on each load. The CFOP, the CST, the prices and percentages and
    // the supplier reference further down are filled only where they are still empty or zero.
    const struct {
        const char* to;
        FiscalColumn from;
    } copies[] = {{"IDB_NCM", cNcm},
                  {"PRD_DESCRIPTION", cDescription},
                  {"PRG_ID", cGenre},
                  {"PRG_CLASS", cGenreClass},
                  {"PRG_DESCRIPTION", cGenreDescription},
                  {"IDB_CSOSN", cCsosn},
                  {"IDB_EMBSALE", cEmbSale},
                  {"PRD_VALUEDISCOUNT", cValueDiscount},
                  {"IFG_ID", cRule},
                  {"IDB_CSTPISENTRADA", cCstPis},
                  {"IDB_CSTCOFINENTRADA", cCstCofins},
                  {"PRD_CODFISCAL", cFiscalCode},
                  {"PRD_CONTROLSTOCK", cControlStock},
                  {"PRD_TYPEDISCOUNT", cTypeDiscount},
                  {"FGA_ID", cFigure},
                  {"PRD_COFINS", cProductCofins},
                  {"PRD_GARANTIA", cWarranty},
                  {"IDB_IPI", cIpi},
                  {"IDB_PIS", cPis},
                  {"IDB_COFINS", cCofins}};
    for (const auto& c : copies)
        item(c.to)->setValue(q(c.from));
    // The item keeps a CFOP of its own, and the code that goes with it.
    if (item("CFO_ID")->isNull()) {
        item("CFO_ID")->setValue(q(cCfop));
        item("CFO_CODE")->setValue(q(cCfopCode));
    }
    // Kept apart from PRP_INCIDE because the regime may override that field just below, while the
    // PIS and COFINS amounts further down depend on the value the query returned.
    const QString queryIncidence = q(cIncidence).toString().trimmed();
    if (regime() == QLatin1String("LP"))
        item("PRP_INCIDE")->setAsString(QStringLiteral("S"));
    else if (regime() == QLatin1String("LR"))
        item("PRP_INCIDE")->setAsString(QStringLiteral("A"));
    else
        item("PRP_INCIDE")->setValue(q(cIncidence));

    const int figure = q(cFigure).toInt();
    m_purchaseRate = std::max(Money(), m_rates.rate(figure, q(cFinality).toInt(), originState));
    m_saleRate = std::max(Money(), m_rates.rate(figure, 2, companyState));
    const Money itemRate = item("IDB_ALIQICMS")->asMoney();
    // A rate on the item replaces the rules' rates, but a rate of zero stays zero. With 12 on the
    // item and rules giving 18 and 0, the result is 12 and 0.
    if (itemRate > Money()) {
        for (Money* rate : {&m_purchaseRate, &m_saleRate})
            if (*rate > Money() && *rate != itemRate)
                *rate = itemRate;
    }

    // A zero counts as not filled in, so a price or percentage already on the row survives a
    // reload of the product.
    if (price("PRD_PRICESALE")->asMoney().isZero())
        price("PRD_PRICESALE")->setValue(q(cSalePrice));
    if (price("PRP_PERCMARGIN")->asMoney().isZero())
        price("PRP_PERCMARGIN")->setValue(q(cMargin));
    if (price("PRP_PERCMARKUP")->asMoney().isZero())
        price("PRP_PERCMARKUP")->setValue(q(cMarkup));
    price("SYS_DATE")->setAsDate(m_dm.ServerDate());

    // This has to come before the ICMS input is put together, since CalcItemIcms gets its CST from
    // the item field.
    if (blank(item("IDB_CST")))
        item("IDB_CST")->setValue(q(cCst));
    ItemIcmsInput in;
    in.cst = item("IDB_CST")->asString().trimmed();
    in.itemTotal = item("IDB_VALUETOT")->asMoney();
    in.expenses = item("IDB_VALUEUNITDESPACES")->asMoney();
    in.freight = item("IDB_VALUEUNITFRETE")->asMoney();
    in.discount = item("IDB_VALUEUNITDISCOUNT")->asMoney();
    // Not simply the opposite of supplierSimples: a blank or any other code makes both of them
    // false.
    in.supplierNotSimples = invoice("SUP_OPTSIMPLES")->asString().trimmed() == QLatin1String("N");
    in.ruleRate = money(q(cRate));
    in.reduction = money(q(cReduction));
    in.forcedRate = forcedRate;
    // itemRate was read before the calculation; IDB_ALIQICMS itself is overwritten with the
    // calculated rate a few lines below.
    in.rate = itemRate;
    in.stBase = item("IDB_BCST")->asMoney();
    in.mva = money(q(cTypeValue));
    in.stDebitRate = money(q(cStRate));
    in.stCreditRate = money(q(cEntryRate));
    m_icms = CalcItemIcms(in);
    item("IDB_ALIQICMS")->setAsMoney(m_icms.rate);
    item("IDB_BCICMS")->setAsMoney(m_icms.base);
    item("IDB_VALUEICMS")->setAsMoney(m_icms.value);
    if (m_icms.substitution) {
        item("IDB_MVAIVA")->setAsMoney(m_icms.mva);
        item("IDB_ICMSSTDEBIT")->setAsMoney(m_icms.stDebitRate);
        item("IDB_ICMSDEBITST")->setAsMoney(m_icms.stDebit);
        item("IDB_ICMSSTCREDIT")->setAsMoney(m_icms.stCreditRate);
        item("IDB_ICMSCREDITST")->setAsMoney(m_icms.stCredit);
        item("IDB_ICMSST")->setAsMoney(m_icms.st);
    }
    item("IDB_VALUEIPI")->setAsMoney(price("PRP_IPIENTRADA")->asMoney());
    if (queryIncidence == QLatin1String("S") || queryIncidence == QLatin1String("A")) {
        const Money total = item("IDB_VALUETOT")->asMoney();
        // The percentage is taken on the item's total: 200.00 at 1.65 gives 3.30. The
        // multiplication comes first, so the division by 100 is the last step to round.
        item("IDB_VALUEPIS")->setAsMoney(total.mul(item("IDB_PIS")->asMoney(), Rounding::HalfEven).div(100, Rounding::HalfEven));
        item("IDB_VALUECOFINS")
            ->setAsMoney(total.mul(item("IDB_COFINS")->asMoney(), Rounding::HalfEven).div(100, Rounding::HalfEven));
    }
    // A reference already on the item is kept without a lookup. If there is none and the supplier
    // has no active one for this product, both fields are cleared so that no id remains without
    // its text.
    if (blank(item("PDS_IDSUP")) &&
        !FindSupplierReference(item("PRD_ID")->asInteger(), 0, invoice("SUP_DOC")->asString().trimmed())) {
        item("PDS_ID")->clear();
        item("PDS_IDSUP")->clear();
    }
    item("IDB_DIFICMSFCPUFDST")->setValue(q(cFcpRate));
    item("IDB_DIFICMSUFDEST")->setValue(q(cDestinationRate));
    item("IDB_ICMSINTEREST")->setValue(q(cInterstateRate));
    item("IDB_ICMSPARTILHA")->setValue(q(cShare));
    m_interstate = CalcInterstateShares(item("IDB_VALUETOT")->asMoney(), in.reduction, money(q(cFcpRate)),
                                        money(q(cDestinationRate)), money(q(cInterstateRate)),
                                        money(q(cShare)));
    item("IDB_BCUFDEST")->setAsMoney(m_interstate.base);
    item("IDB_FCPUFDEST")->setAsMoney(m_interstate.fcp);
    item("IDB_ICMSUFDEST")->setAsMoney(m_interstate.destination);
    item("IDB_ICMSUFREMET")->setAsMoney(m_interstate.origin);
    return {};
}

// Sets the item's CFOP from the fiscal rule for the product's figure, the two states and the
// operation. When no rule fits it clears id, code and description and returns false. Note the
// order of the arguments: destination first, then origin.
bool ItemDriveBuyEntry::FindFigureCfop(const QString& destinationState, const QString& originState, int productId,
                                       int operationId)
{
    editItem();
    const DbResult figure = m_dm.Lookup(QStringLiteral("SELECT FGA_ID FROM PRODUCT WHERE PRD_ID = :PRD_ID"),
                                        {{QStringLiteral("PRD_ID"), productId}});
    FiscalRuleCriteria criteria;
    // An unknown product or a null figure becomes 0, and with 0 the rule search is skipped.
    criteria.figureId = figure.isEmpty() ? 0 : figure.value(0, 0).toInt();
    criteria.origin = originState;
    criteria.destination = destinationState;
    // Finality 2 is the one Show and loadProduct ask for when they need the sale rate, so its
    // rules must not supply the CFOP of a purchase.
    criteria.excludedFinalities = {2};
    criteria.operationTypeId = operationId;
    const std::optional<FiscalRule> rule =
        criteria.figureId > 0 && operationId > 0 ? FindFiscalRule(m_dm.Connection(), criteria) : std::nullopt;
    if (!rule) {
        for (const char* n : {"CFO_ID", "CFO_CODE", "CFO_DESCRIPTION"})
            item(n)->clear();
        return false;
    }
    item("CFO_ID")->setAsInteger(rule->cfopId);
    item("CFO_CODE")->setAsString(rule->cfopCode);
    const DbResult d = m_dm.Lookup(QStringLiteral("SELECT CFO_DESCRIPTION FROM CODEFISCOOPERATION WHERE CFO_ID = :CFO_ID"),
                                   {{QStringLiteral("CFO_ID"), rule->cfopId}});
    item("CFO_DESCRIPTION")->setValue(d.isEmpty() ? QVariant() : d.value(0, 0));
    return true;
}

// Finds an active reference of an active supplier by the supplier's document, narrowed by
// whichever of the other arguments is given: an id of 0 or an empty text adds no condition. A hit
// writes the reference and its product to the item; without one the item is untouched and the
// caller decides what to clear.
bool ItemDriveBuyEntry::FindSupplierReference(int productId, int referenceId, const QString& supplierDocument,
                                              const QString& reference)
{
    QString sql = QStringLiteral("SELECT FIRST 1 PDS.PDS_ID, PDS.PDS_IDSUP, PDS.PRD_ID FROM PRODUCTXSUPPLIER PDS "
                                 "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = PDS.SUP_ID AND SUP.SUP_STATUS = 'A' "
                                 "WHERE PDS.PDS_STATUS = 'A' AND SUP.SUP_DOC = :DOC");
    QVariantMap params{{QStringLiteral("DOC"), supplierDocument}};
    if (productId > 0) {
        sql += QStringLiteral(" AND PDS.PRD_ID = :PRD_ID");
        params.insert(QStringLiteral("PRD_ID"), productId);
    }
    if (referenceId > 0) {
        sql += QStringLiteral(" AND PDS.PDS_ID = :PDS_ID");
        params.insert(QStringLiteral("PDS_ID"), referenceId);
    }
    if (!reference.isEmpty()) {
        sql += QStringLiteral(" AND PDS.PDS_IDSUP = :REF");
        params.insert(QStringLiteral("REF"), reference);
    }
    // Several references may match, and the lowest id is taken so that the same question gets the
    // same answer.
    sql += QStringLiteral(" ORDER BY PDS.PDS_ID");
    const DbResult r = m_dm.Lookup(sql, params);
    if (r.isEmpty())
        return false;
    editItem();
    item("PDS_ID")->setValue(r.value(0, 0));
    item("PDS_IDSUP")->setValue(r.value(0, 1));
    // A search by reference id alone can bring in another product; ReferenceEntered relies on this
    // to learn which product was meant.
    if (item("PRD_ID")->value() != r.value(0, 2))
        item("PRD_ID")->setValue(r.value(0, 2));
    return true;
}

// Converts the item's discount, freight, expenses, ST and entry IPI into unit costs with
// UnitItemCosts and puts them on the price row. typeIndex tells that function how to read the
// amounts. FormCost takes its inputs from these price fields, so changed item costs have no effect
// on the prices until this has run.
void ItemDriveBuyEntry::SpreadItemCosts(int typeIndex)
{
    editPrice();
    // The values go in by position, so they must follow the order in which ItemCosts declares its
    // members.
    const ItemCosts itemCosts{item("IDB_VALUEUNITDISCOUNT")->asMoney(), item("IDB_VALUEUNITFRETE")->asMoney(),
                              item("IDB_VALUEUNITDESPACES")->asMoney(), item("IDB_VALUEUNITICMSFONT")->asMoney(),
                              item("IDB_VALUEUNITIPIENTR")->asMoney()};
    const ItemCosts unit =
        UnitItemCosts(typeIndex, itemCosts, item("IDB_QUANTIDY")->asMoney(), item("IDB_VALUEUNIT")->asMoney());
    store(price("PRP_BONIF"), unit.discount);
    store(price("PRP_FRETE"), unit.freight);
    store(price("PRP_DESPACES"), unit.expenses);
    store(price("PRP_ICMSFONT"), unit.st);
    store(price("PRP_IPIENTRADA"), unit.entryIpi);
}

// Forms replacement cost, net cost, markup price, zero-margin price and margin price from the
// price row and the item's tax percentages. It needs the unit costs that SpreadItemCosts left
// behind. On refusal, or with a cost of zero or less, the price fields and m_cost keep their
// earlier values.
Outcome ItemDriveBuyEntry::FormCost()
{
    editPrice();
    SalePriceInput in;
    in.supplierCost = supplierCost();
    in.freight = price("PRP_FRETE")->asMoney();
    // The additional expenses are not part of SpreadItemCosts, so they are added here, straight
    // from the item.
    in.expenses = price("PRP_DESPACES")->asMoney() + item("IDB_VALUEUNITDESPADIC")->asMoney();
    in.sourceIcms = price("PRP_ICMSFONT")->asMoney();
    in.entryIpi = price("PRP_IPIENTRADA")->asMoney();
    in.bonus = price("PRP_BONIF")->asMoney();
    in.ipiPercent = item("IDB_IPI")->asMoney();
    in.pisPercent = item("IDB_PIS")->asMoney();
    in.cofinsPercent = item("IDB_COFINS")->asMoney();
    in.markupPercent = price("PRP_PERCMARKUP")->asMoney();
    const QString incidence = item("PRP_INCIDE")->asString().trimmed();
    in.incidence = incidence.isEmpty() ? QChar() : incidence.at(0);
    in.shopIsIssuer = ownDocument();
    in.forcedRate = item("IDB_ALIQICMS")->asMoney();
    SalePriceOutput out;
    // This runs before the test for a missing cost, so figures that are turned down are reported
    // even for an item that has no cost yet.
    if (!CalcSalePrice(m_rates, item("FGA_ID")->asInteger(), invoice("CIT_UF")->asString().trimmed(), invoice("CITUF")->asString().trimmed(),
                       supplierSimples() ? 15 : 1, in, out))
        return Outcome::Refusal(QString(), kCostFailed);
    // A document of the shop's own without a cost: nothing to form.
    if (in.supplierCost <= Money())
        return {};
    m_cost = out;
    store(price("PRP_PRICEREP"), out.replacementCost);
    // Rounded to two decimals with halves going up: 10.125 is stored as 10.13.
    store(price("PRP_CUSTMER"), out.netCost.rounded(2, Rounding::HalfUp));
    store(price("PRP_MARKUP"), out.markupPrice);
    store(price("PRP_PRICEMARGZERO"), out.zeroMarginPrice);
    store(price("PRP_MARGIN"), MarginSalePrice(out.replacementCost, price("PRP_PERCMARGIN")->asMoney()));
    // Must follow the stores above, because it reads PRP_CUSTMER back from the price row.
    updateMarkupReal();
    return {};
}

// Works out the margin the current sale price really leaves over the net cost. m_saleRate comes
// from the last Show or loadProduct, so one of them has to have run for this item. Without a sale
// price the previous figure stays.
void ItemDriveBuyEntry::updateMarkupReal()
{
    const Money sale = price("PRD_PRICESALE")->asMoney();
    if (sale <= Money())
        return;
    // The percentages are added up and taken off the price once, not one after the other. With 18
    // + 5 + 1.65 + 7.6 = 32.25, a price of 100.00 leaves 67.75.
    const Money taxes = m_saleRate + item("IDB_IPI")->asMoney() + item("IDB_PIS")->asMoney() + item("IDB_COFINS")->asMoney();
    const Money net = sale - sale.mul(taxes, Rounding::HalfEven).div(100, Rounding::HalfEven);
    // A margin that cannot be calculated shows as zero and does not stop the entry.
    try {
        m_markupReal = CalcProfitMargin(price("PRP_CUSTMER")->asMoney(), net, sale);
    } catch (const HelperError&) {
        m_markupReal = Money();
    }
}

// The handlers go through here so that an item still without a cost counts as success and leaves
// the prices alone.
Outcome ItemDriveBuyEntry::costIfAny()
{
    return supplierCost() > Money() ? FormCost() : Outcome();
}

// Checks, completes and saves the item and its price row. Mode I, the import, skips the field
// checks and the reload of fiscal data, and takes the unit cost from the total. A refused cost
// calculation does not stop the save; its message comes back as a notice. Exceptions derived from
// the two types caught at the end become a Failure.
Outcome ItemDriveBuyEntry::PostItem(const QString& mode)
{
    try {
        const bool import = mode == QLatin1String("I");
        // Remembered before loadProduct, which writes its own calculated rate into the same field.
        const Money rememberedRate = item("IDB_ALIQICMS")->asMoney();
        const bool hadRate = !item("IDB_ALIQICMS")->isNull();
        if (!import) {
            if (item("PRD_ID")->isNull())
                return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("O campo produto deve ser preenchido!"));
            const Outcome product = loadProduct(rememberedRate);
            if (product.refused())
                return product;
            if (!product.ok())
                return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("O campo produto é inválido"));
            if (item("CFO_ID")->isNull())
                return Outcome::Refusal(QStringLiteral("CFO_ID"), QStringLiteral("O campo CFOP deve ser Preenchido!"));
            if (!testCfop().ok())
                return Outcome::Refusal(QStringLiteral("CFO_ID"), QStringLiteral("CFOP inválido!"));
            if (item("IDB_QUANTIDY")->isNull() || item("IDB_QUANTIDY")->asMoney() <= Money())
                return Outcome::Refusal(QStringLiteral("IDB_QUANTIDY"), QStringLiteral("O campo quantidade deve ser preenchido!"));
            if (item("IDB_VALUEUNIT")->isNull())
                return Outcome::Refusal(QStringLiteral("IDB_VALUEUNIT"),
                                        QStringLiteral("O campo Custo Fornecedor deve ser preenchido!"));
        }
        editItem();
        editPrice();
        // Empty amounts become real zeros before the costs are spread and saved.
        for (const char* n : {"IDB_VALUEUNITDISCOUNT", "IDB_BCST", "IDB_VALUEUNITICMSFONT", "IDB_VALUEUNITDESPACES",
                              "IDB_VALUEUNITIPIENTR"})
            if (item(n)->isNull())
                item(n)->setAsMoney(Money());
        // Puts back the rate the item came with: 12 entered and 18 calculated ends as 12. A rate
        // that was null at the start keeps the calculated value.
        if (hadRate && item("IDB_ALIQICMS")->asMoney() != rememberedRate)
            item("IDB_ALIQICMS")->setAsMoney(rememberedRate);
        QString warning;
        // The last message wins, so a problem in the final calculation replaces one from an
        // earlier pass.
        const auto keep = [&warning](const Outcome& r) {
            if (!r.ok() && !r.message.isEmpty())
                warning = r.message;
        };
        SpreadItemCosts(m_typeIndex);
        SpreadItemCosts(m_typeIndex);
        keep(costIfAny());
        if (import) {
            // An imported line is trusted for its total: 250.00 over a quantity of 20 makes a unit
            // cost of 12.50. Without a quantity the given unit cost stays, which also avoids
            // dividing by zero.
            const Money quantity = item("IDB_QUANTIDY")->asMoney();
            if (quantity > Money())
                item("IDB_VALUEUNIT")->setAsMoney(item("IDB_VALUETOT")->asMoney().div(quantity, Rounding::HalfEven));
            setSupplierCost(item("IDB_VALUEUNIT")->asMoney());
            keep(costIfAny());
        }

        for (const char* n : {"IDB_VALUEUNITFRETE", "IDB_VALUEUNITDESPACES", "IDB_VALUEUNITDESPADIC",
                              "IDB_VALUEUNITICMSFONT", "IDB_VALUEUNITIPIENTR"})
            if (item(n)->isNull())
                item(n)->setAsMoney(Money());
        const QString cst = item("IDB_CST")->asString().trimmed();
        const bool profitRegime = regime() == QLatin1String("LR") || regime() == QLatin1String("LP");
        // A full CST has three characters. Outside LR and LP a shorter one becomes 090 with an
        // ICMS base of zero; under LR or LP a lone 0 becomes 000, and other short codes are left
        // as they are.
        if (cst.size() < 3) {
            if (!profitRegime) {
                item("IDB_CST")->setAsString(QStringLiteral("090"));
                item("IDB_BCICMS")->setAsMoney(Money());
            } else if (cst == QLatin1String("0")) {
                item("IDB_CST")->setAsString(QStringLiteral("000"));
            }
        }
        for (const char* n : {"IDB_CSTPISENTRADA", "IDB_CSTCOFINENTRADA"})
            if (item(n)->isNull())
                item(n)->setAsMoney(Money());

        const Money quantity = item("IDB_QUANTIDY")->asMoney();
        if (!price("PRP_ICMSFONT")->isNull())
            item("IDB_ICMSST")->setAsMoney(price("PRP_ICMSFONT")->asMoney());
        if (!item("IDB_IPI")->isNull())
            item("IDB_VALUEIPI")->setAsMoney(quantity.mul(item("IDB_IPI")->asMoney(), Rounding::HalfEven));
        if (!price("PRP_FRETE")->isNull())
            item("IDB_VALUEFRETE")->setAsMoney(price("PRP_FRETE")->asMoney());
        if (!price("PRP_DESPACES")->isNull())
            item("IDB_VALUEOUTDESP")->setAsMoney(price("PRP_DESPACES")->asMoney());
        // The price row holds the discount per unit, so the item gets it times the quantity: 0.50
        // on 10 units is 5.00.
        if (!price("PRP_BONIF")->isNull())
            item("IDB_VALUEDISCOUNT")->setAsMoney(price("PRP_BONIF")->asMoney().mul(quantity, Rounding::HalfEven));

        if (price("SUP_ID")->isNull())
            price("SUP_ID")->setValue(invoice("SUP_ID")->value());
        // States already on the price row are kept; the invoice fills in only what is blank.
        if (blank(price("PRP_UFDESTINO")))
            price("PRP_UFDESTINO")->setAsString(invoice("CITUF")->asString().trimmed());
        if (blank(price("PRP_UFORIGEM")))
            price("PRP_UFORIGEM")->setAsString(invoice("CIT_UF")->asString().trimmed());

        if (m_typeIndex < 0)
            m_typeIndex = 0;
        // The costs are spread and formed once more because an import may have changed the unit
        // cost and empty amounts were filled in since. FormCost is called directly, so its refusal
        // is noticed even when there is no cost.
        SpreadItemCosts(m_typeIndex);
        keep(FormCost());

        // The item's unit cost becomes the cost that is saved on the price row. It is set after
        // FormCost, and the zero test further down depends on it.
        price("PRP_PRICECUST")->setAsMoney(item("IDB_VALUEUNIT")->asMoney());
        item("IDB_PRICEREP")->setAsMoney(price("PRP_PRICEREP")->asMoney());
        // Copied to the item here, while the price row is still open; for a free item that row is
        // dropped below.
        item("PRD_PRICESALE")->setValue(price("PRD_PRICESALE")->value());
        const QString companyRegime = regime();
        if (companyRegime == QLatin1String("LR"))
            price("PRP_INCIDE")->setAsString(QStringLiteral("A"));
        else if (companyRegime == QLatin1String("LP"))
            price("PRP_INCIDE")->setAsString(QStringLiteral("S"));
        else if (companyRegime == QLatin1String("SI") || companyRegime == QLatin1String("II"))
            price("PRP_INCIDE")->setAsString(QStringLiteral("N"));
        // Last chance to find a cost before the item is taken as free: a total of 120.00 for 10
        // units gives 12.00.
        if (supplierCost().isZero() && quantity > Money()) {
            item("IDB_VALUEUNIT")->setAsMoney(item("IDB_VALUETOT")->asMoney().div(quantity, Rounding::HalfEven));
            setSupplierCost(item("IDB_VALUEUNIT")->asMoney());
        }

        // A supplier's free item costs nothing: no price row of this invoice may
        // tell the product it now costs 0.
        const bool freeItem = item("IDB_VALUEUNIT")->asMoney().isZero();
        if (freeItem) {
            // The state has to be read before Cancel ends the edit. An appended row disappears
            // with the Cancel; one that was opened with Edit is still in the dataset and has to be
            // deleted.
            const bool stored = prices()->State() == DataSetState::Edit;
            prices()->Cancel();
            if (stored)
                prices()->Delete();
        } else {
            price("PRD_ID")->setValue(item("PRD_ID")->value());
            price("DVB_ID")->setValue(item("DVB_ID")->value());
            // The fiscal-data query accepts price rows of status A only, so a price from an own
            // document, saved as I, does not become the product's current price there.
            price("PRP_STATUS")->setAsString(ownDocument() ? QStringLiteral("I") : QStringLiteral("A"));
            price("COP_ID")->setValue(invoice("COP_ID")->value());
            price("PRP_PRICESALE")->setValue(price("PRD_PRICESALE")->value());
            prices()->Post();
        }

        // Fills a missing total from the final unit cost, so it has to come after the steps that
        // can still change that cost: 4 units at 2.50 make 10.00.
        if (item("IDB_VALUETOT")->asMoney().isZero())
            item("IDB_VALUETOT")->setAsMoney(quantity.mul(item("IDB_VALUEUNIT")->asMoney(), Rounding::HalfEven));
        items()->Post();
        return warning.isEmpty() ? Outcome() : Outcome::Notice(warning);
    } catch (const TivraError& e) {
        return Outcome::Failure(e.message());
    } catch (const std::exception& e) {
        return Outcome::Failure(QString::fromUtf8(e.what()));
    }
}

// Each dataset is cancelled only if it is being edited, so this can also be called when one or
// both rows are not open.
void ItemDriveBuyEntry::Cancel()
{
    if (priceEditing())
        prices()->Cancel();
    if (itemEditing())
        items()->Cancel();
}

// Sets the product from a bar code, with the supplier's reference if there is one. It loads no
// fiscal data; that is left to ProductEntered. An unknown code answers Missing and leaves the item
// alone.
Outcome ItemDriveBuyEntry::BarcodeLeft(const QString& barcode)
{
    const QString code = barcode.trimmed();
    // "SEM GTIN" on a supplier's document is no bar code at all.
    if (code.isEmpty() || code.compare(QLatin1String("SEM GTIN"), Qt::CaseInsensitive) == 0)
        return Outcome::NothingToDo();
    const int product = m_products.FindByBarcode(code);
    if (product == 0)
        return Outcome::Missing();
    editItem();
    item("PRD_ID")->setAsInteger(product);
    // The product may have changed, so a reference belonging to the previous one must not stay on
    // the item.
    if (!FindSupplierReference(product, 0, invoice("SUP_DOC")->asString().trimmed())) {
        item("PDS_ID")->clear();
        item("PDS_IDSUP")->clear();
    }
    return {};
}

// Loads the fiscal data and then settles the CFOP. A missing operation type keeps its own message;
// any other failure is reported on the product field.
Outcome ItemDriveBuyEntry::ProductEntered()
{
    const Outcome r = LoadItemFiscalData(1);
    if (r.refused())
        return r;
    if (!r.ok())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    // This decides the CFOP last: it overwrites the one loadProduct kept or took from its query,
    // or clears it when no rule fits. The result is not checked, as loadProduct fills an empty
    // CFOP again when PostItem calls it.
    FindFigureCfop(invoice("CITUF")->asString().trimmed(), invoice("CIT_UF")->asString().trimmed(), item("PRD_ID")->asInteger(),
                   invoice("TPT_ID")->asInteger());
    return {};
}

// Goes from a typed reference id to the product. The search leaves the product open, and
// FindSupplierReference writes the one it finds to the item, where the steps below read it.
Outcome ItemDriveBuyEntry::ReferenceEntered()
{
    const int typed = item("PDS_ID")->asInteger();
    if (typed <= 0 || !FindSupplierReference(0, typed, invoice("SUP_DOC")->asString().trimmed()))
        return Outcome::Refusal(QStringLiteral("PDS_ID"), QStringLiteral("Referência do Fornecedor inválida!"));
    FindFigureCfop(invoice("CITUF")->asString().trimmed(), invoice("CIT_UF")->asString().trimmed(), item("PRD_ID")->asInteger(),
                   invoice("TPT_ID")->asInteger());
    if (!item("PRD_ID")->isNull())
        return ProductEntered();
    return {};
}

// Here the reference comes as the supplier's text. Two lookups must agree: the product service
// finds the product by supplier id and text, then FindSupplierReference confirms it by the
// supplier's document and puts the reference on the item.
Outcome ItemDriveBuyEntry::ReferenceChosen(const QString& reference)
{
    const Outcome refused = Outcome::Refusal(QStringLiteral("PDS_ID"), QStringLiteral("Referência do Fornecedor inválida!"));
    const QString text = reference.trimmed();
    const int product = text.isEmpty() ? 0 : m_products.FindByReference(invoice("SUP_ID")->asInteger(), text);
    if (product == 0 || !FindSupplierReference(product, 0, invoice("SUP_DOC")->asString().trimmed(), text))
        return refused;
    FindFigureCfop(invoice("CITUF")->asString().trimmed(), invoice("CIT_UF")->asString().trimmed(), product, invoice("TPT_ID")->asInteger());
    return ProductEntered();
}

// A CFOP that is empty or not tied to the operation is refused; a valid one gets its code and
// description refreshed.
Outcome ItemDriveBuyEntry::CfopEntered()
{
    if (!LoadItemFiscalData(2).ok())
        return Outcome::Refusal(QStringLiteral("CFO_ID"), QStringLiteral("CFOP inválido!"));
    return {};
}

// The total is taken as fixed and the unit cost follows the quantity. Without a total there is
// nothing to divide, so the unit cost stays.
void ItemDriveBuyEntry::QuantityLeft()
{
    if (priceEditing() && item("IDB_VALUETOT")->asMoney() > Money())
        TotalEntered();
}

// Carries the typed unit cost over to the price row and forms the prices again. The outcome is not
// reported here; PostItem repeats the calculation and returns its message.
void ItemDriveBuyEntry::UnitCostEntered()
{
    if (!priceEditing())
        return;
    setSupplierCost(item("IDB_VALUEUNIT")->asMoney());
    costIfAny();
}

// Derives the unit cost from the total: 100.00 for 8 units gives 12.50. With no quantity the
// division is skipped and the present unit cost is passed on as it is.
void ItemDriveBuyEntry::TotalEntered()
{
    if (!priceEditing())
        return;
    const Money quantity = item("IDB_QUANTIDY")->asMoney();
    if (quantity > Money()) {
        editItem();
        item("IDB_VALUEUNIT")->setAsMoney(item("IDB_VALUETOT")->asMoney().div(quantity, Rounding::HalfEven));
    }
    setSupplierCost(item("IDB_VALUEUNIT")->asMoney());
    costIfAny();
}

// Brings the unit costs up to date after any key in a cost field, but forms the prices only on
// Enter.
Outcome ItemDriveBuyEntry::CostKey(bool enter)
{
    if (itemEditing())
        SpreadItemCosts(m_typeIndex);
    return enter ? costIfAny() : Outcome();
}

Outcome ItemDriveBuyEntry::CstEntered()
{
    return costIfAny();
}

// Works from the cost typed on the price row itself, so unlike UnitCostEntered it copies nothing
// from the item first.
Outcome ItemDriveBuyEntry::PriceCostEntered()
{
    return priceEditing() ? costIfAny() : Outcome();
}
