/*
 * Holds one purchase order in memory as a master dataset with five details linked by the order's
 * key: items, payables, stock rows, price rows and trade rows. OpenOrder binds the order and
 * company and empties the caches of parameters, server date and rates, which then fill on demand
 * for that order. Item totals and margins are worked out as calculated fields, and FillPriceRow
 * carries the current item's cost through the sale price calculation into the current price row.
 * Edits reach the database when the order dataset is applied through its provider, whereas
 * VoidExchangeVoucher updates the tables directly in the caller's transaction.
 */
#include "purchasing/TDmOrderBuy.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReadShapes.h"
#include "core/lookups/SalePrice.h"
#include "core/params/SystemParameters.h"
#include "core/query/NamedQuery.h"
#include "core/sql/SqlRoutines.h"

// The constructor does not set this pointer; the destructor resets it, so code that uses it has to
// allow for null.
TDmOrderBuy* DmOrderBuy = nullptr;

namespace {

// The order with its supplier, payment, company, operation type and cost centre.
QString orderSql()
{
    // Only the cost centre is optional. A missing supplier, city, payment, user, company or
    // operation type makes the inner joins drop the order, which then opens empty, just as a
    // voided order (status 'I') or one of another company does.
    return QStringLiteral(
               "SELECT ODB.ODB_ID, ODB.ODB_NUMBER, ODB.SUP_ID, ODB.PAY_ID, ODB.TPT_ID, ODB.OCC_ID, ODB.COP_ID, ODB.USU_ID, "
               "ODB.ODB_DATE, ODB.ODB_DATEDELIVERY, ODB.ODB_ONEVENCTO, ODB.SYS_DATE, ODB.ODB_STATUS, ODB.ODB_PREPAID, "
               "ODB.ODB_QUANTIDY, ODB.ODB_VALUETOTUNIT, ODB.ODB_VALUEDISCOUNT, ODB.ODB_VALUEDESP, ODB.ODB_VALUEFRETE, "
               "ODB.ODB_VALUETOTGERAL, ODB.ODB_OBS, "
               "SUP.SUP_NAME, SUP.SUP_TYPE, SUP.SUP_ADDRESS, SUP.SUP_NUMBER, SUP.SUP_CEP, SUP.SUP_NEIGHBOR, SUP.SUP_DOC, "
               "SUP.SUP_INSESTADUAL, SUP.SUP_TELEPHONE1, SUP.SUP_EMAIL, SUP.SUP_DATENASC, CIT.CIT_NAME AS CITSUPPLIER, "
               "CIT.CIT_UF AS UFSUPPLIER, PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, ") +
           CompanyForDocumentColumns(u"COP", u"CIT1") +
           QStringLiteral(", COP.COP_REGFED, TPT.TPT_FIELDPRICE, TPT.TPT_DESCRIPTION AS TPT_DESCNF, "
                          "TPT.TPT_OBS, TPT.TPT_GERFINAN, TPT.TPT_GERCONT, TPT.TPT_GERBOOKFISC, TPT.TPT_GERSINTEG, "
                          "TPT.TPT_GERESTOCK, TPT.TPT_TYPEOPERATION, USU.USU_LOGIN, OCC.OCC_DESCRIPTION "
                          "FROM ORDERBUY ODB "
                          "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ODB.SUP_ID "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
                          "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = ODB.PAY_ID "
                          "INNER JOIN USERS USU ON USU.USU_ID = ODB.USU_ID "
                          "INNER JOIN COMPANY COP ON COP.COP_ID = ODB.COP_ID "
                          "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
                          "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODB.TPT_ID "
                          "LEFT JOIN OPERATIONCOSTCENTER OCC ON OCC.OCC_ID = ODB.OCC_ID "
                          "WHERE ODB.ODB_ID = :ODB_ID AND ODB.COP_ID = :COP_ID AND ODB.ODB_STATUS <> 'I'");
}

// The items in the order they were keyed. Sorted after they are found by the order's
// key ("+ 0"): walking the whole key index in its order would read every item of
// every order.
QString itemSql()
{
    // calcItem reads PRD_TYPEDISCOUNT and PRD_PRICESALE by name, and they can only come from the
    // product columns added here, so those must stay in the list.
    return QStringLiteral("SELECT IOB.IOB_ID, IOB.ODB_ID, IOB.PRD_ID, IOB.IOB_QUANTIDY, IOB.IOB_VALUEUNIT, IOB.IOB_VALUETOT, "
                          "IOB.IOB_EMBSALE, IOB.IOB_LASTPRICE, IOB.IOB_VALUEDISCOUNT, IOB.IOB_VALUEOTHERDESP, IOB.SYS_DATE, ") +
           ProductForSaleColumns(u"PRD") +
           QStringLiteral(" FROM ITEMORDERBUY IOB INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOB.PRD_ID "
                          "WHERE IOB.ODB_ID = :ODB_ID ORDER BY IOB.IOB_ID + 0");
}

// No condition on ACP_STATUS: payables of every status load with the order, and code that walks
// them has to tell them apart itself.
const char* const kPayableSql =
    "SELECT ACP.ACP_ID, ACP.ODB_ID, ACP.ACP_VALUE, ACP.ACP_DATEPAYMENT, ACP.ACP_NUMBERPARC, ACP.SYS_DATE, "
    "ACP.USU_ID, ACP.ACP_STATUS, ACP.ACP_NOTE, ACP.ACP_DATEVENCTO, ACP.COP_ID, ACP.SUP_ID, ACP.ACP_VALUEJURO, "
    "ACP.ACP_VALUEMULTA, ACP.ACP_VALUEACRESC, ACP.ACP_VALUEDISCOUNT, ACP.PAY_ID, ACP.ACP_VALUEDOWNLOADED, "
    "ACP.TPT_ID, ACP.ACP_DATEEMITION, ACP.ACP_NUMBERTIT FROM ACCOUNTPAYABLE ACP WHERE ACP.ODB_ID = :ODB_ID";

// Rows voided with status 'I' are loaded too, since only the order's key selects them.
const char* const kStockSql =
    "SELECT PRS.ODB_ID, PRS.PRS_ID, PRS.PRD_ID, PRS.PRS_QTDE, PRS.PRS_STATUS, PRS.SYS_DATE, PRS.PRS_GARANTIA, "
    "PRS.PRS_VALIDITY, PRS.PRS_DC, PRS.COP_ID FROM PRODUCTXSTOCK PRS WHERE PRS.ODB_ID = :ODB_ID";

// Found by the order's key alone: through the company's index ("+ 0" keeps the join
// off it) every price row of the shop would be read as well.
const char* const kPriceSql =
    "SELECT PRP.PRP_ID, PRP.PRD_ID, PRP.DVB_ID, PRP.ODB_ID, PRP.COP_ID, PRP.SUP_ID, PRP.PRP_STATUS, PRP.SYS_DATE, "
    "PRP.PRP_PRICECUST, PRP.PRP_FRETE, PRP.PRP_DESPACES, PRP.PRP_ICMSFONT, PRP.PRP_IPIENTRADA, PRP.PRP_BONIF, "
    "PRP.PRP_CONTDESPESA, PRP.PRP_PERCMARKUP, PRP.PRP_PRICEREP, PRP.PRP_CUSTMER, PRP.PRP_PRICEMARGZERO, "
    "PRP.PRP_PRICEEND, PRP.PRP_PRICESALE, PRP.PRP_MARGIN, PRP.PRP_MARKUP, PRP.PRP_VALIDATE, PRP.PRP_UFORIGEM, "
    "PRP.PRP_UFDESTINO, PRP.PRP_INCIDE, PRD.FGA_ID, PRD.PRD_MRGLUCRO "
    "FROM PRICEPRODUCT PRP "
    "INNER JOIN ITEMORDERBUY IOB ON IOB.ODB_ID = PRP.ODB_ID AND IOB.PRD_ID = PRP.PRD_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = PRP.COP_ID + 0 "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRP.PRD_ID "
    "WHERE PRP.ODB_ID = :ODB_ID";

const char* const kTradeSql =
    "SELECT TSL.TSL_ID, TSL.ODB_ID, TSL.SYS_DATE, TSL.DVS_ID, TSL.IDS_ID, TSL.IOS_ID, TSL.ODS_ID, TSL.PRD_ID, "
    "TSL.IPT_ID, TSL.POS_ID, TSL.IPS_ID FROM TRADESALE TSL WHERE TSL.ODB_ID = :ODB_ID";

// Makes one detail of the order. ODB_ID is both the link field and the parameter of each detail
// statement, so a statement passed here must select ODB_ID and filter on it. `owner` becomes the
// Qt parent and deletes the dataset.
ClientDataSet* detail(QObject* owner, const char* name, const QString& sql, ClientDataSet* master)
{
    auto* cds = new ClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    cds->SetMasterLink(master, {{QStringLiteral("ODB_ID"), QStringLiteral("ODB_ID")}});
    // When the order's ODB_ID changes, its detail rows take the new key along; otherwise they
    // would stay tied to the old one.
    cds->SetCascadeUpdates(true);
    return cds;
}

// Money of a NUMERIC or FLOAT column; 0 for NULL.
Money moneyOf(const DataField* field)
{
    if (field->isNull())
        return Money();
    // A FLOAT column holds a binary double, so it is rounded into Money here, before it enters
    // exact sums and products.
    if (field->type() == FieldType::Float)
        return Money::fromDoubleRounded(field->asFloat());
    return field->asMoney();
}

// CHAR columns come padded with blanks, which would make comparisons with codes such as "F" or
// "LR" fail.
QString trimmed(const DataField* field)
{
    return field->asString().trimmed();
}

} // namespace

// Builds the chain query, provider, client dataset, and then the details, which need cdsOrderBuy
// to exist for their link. All of them are children of this module and go with it. The connection
// is kept by reference and must outlive the module.
TDmOrderBuy::TDmOrderBuy(DbConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_lookups(connection), m_rates(connection)
{
    setObjectName(QStringLiteral("DmOrderBuy"));
    sqqOrderBuy = new SqlQuery(this);
    sqqOrderBuy->setObjectName(QStringLiteral("sqqOrderBuy"));
    sqqOrderBuy->SetConnection(&m_connection);
    sqqOrderBuy->SetSQL(orderSql());
    dspOrderBuy = new SqlProvider(this);
    dspOrderBuy->setObjectName(QStringLiteral("dspOrderBuy"));
    dspOrderBuy->SetDataSet(sqqOrderBuy);
    SkipUnchangedRecords(dspOrderBuy);
    // Whoever applies the order loads it again or leaves it: nothing is read back.
    dspOrderBuy->SetReadBack(false);
    cdsOrderBuy = new ClientDataSet(this);
    cdsOrderBuy->setObjectName(QStringLiteral("cdsOrderBuy"));
    cdsOrderBuy->SetProvider(dspOrderBuy);
    // Deleting the order deletes its detail rows with it, so none is left pointing to an order
    // that is gone.
    cdsOrderBuy->SetCascadeDeletes(true);
    cdsOrderBuy->SetCascadeUpdates(true);

    cdsItemOrderBuy = detail(this, "cdsItemOrderBuy", itemSql(), cdsOrderBuy);
    cdsAccountPayable = detail(this, "cdsAccountPayable", QString::fromUtf8(kPayableSql), cdsOrderBuy);
    cdsProductxStock = detail(this, "cdsProductxStock", QString::fromUtf8(kStockSql), cdsOrderBuy);
    cdsPriceProduct = detail(this, "cdsPriceProduct", QString::fromUtf8(kPriceSql), cdsOrderBuy);
    cdsTradeSale = detail(this, "cdsTradeSale", QString::fromUtf8(kTradeSql), cdsOrderBuy);

    // A refused record stops the whole apply; the caller reports it.
    cdsOrderBuy->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        WriteLog(QStringLiteral("Erro ao gravar pedido de compra: ") + e.message);
        // Kept as a member because the reason is known only inside this callback, while the caller
        // asks for it after the apply has returned.
        m_applyError = e.message;
        return ReconcileAction::Abort;
    });
    declareFields();
}

// Clears the global pointer only if it names this very module; destroying a second instance must
// not take the pointer away from the one in use.
TDmOrderBuy::~TDmOrderBuy()
{
    if (DmOrderBuy == this)
        DmOrderBuy = nullptr;
}

void TDmOrderBuy::declareFields()
{
    for (const char* n : {"ODB_QUANTIDY", "ODB_VALUETOTUNIT", "ODB_VALUEDISCOUNT", "ODB_VALUEDESP", "ODB_VALUEFRETE"})
        cdsOrderBuy->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsOrderBuy->DeclareField(QStringLiteral("ODB_VALUETOTGERAL"))->setDisplayFormat(QStringLiteral("#,0.00"));

    // The three calculated fields exist only in memory and are filled by calcItem; they are not
    // columns of ITEMORDERBUY.
    cdsItemOrderBuy->AddCalculatedField(QStringLiteral("VALUETOTITEM"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.00"));
    cdsItemOrderBuy->AddCalculatedField(QStringLiteral("MARGEM"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.00"));
    cdsItemOrderBuy->AddCalculatedField(QStringLiteral("MARKUP"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.0000"));
    cdsItemOrderBuy->SetOnCalcFields([this](ClientDataSet& items) { calcItem(items); });
    // Totals over all items of the order. TOTITEMGERAL is gross, before discounts and other
    // expenses: items of 2 x 10.00 and 3 x 5.00 give 35.00. TOTITEMVALUE instead adds up the
    // stored IOB_VALUETOT, so the two may differ.
    const struct {
        const char* name;
        const char* expression;
    } aggregates[] = {
        {"TOTITEMGERAL", "SUM(IOB_QUANTIDY * IOB_VALUEUNIT)"},
        {"TOTITEMQTDE", "SUM(IOB_QUANTIDY)"},
        {"TOTITEMDISCOUNT", "SUM(IOB_VALUEDISCOUNT)"},
        {"TOTITEMVALUE", "SUM(IOB_VALUETOT)"},
    };
    for (const auto& a : aggregates) {
        cdsItemOrderBuy->AddAggregateField(QString::fromLatin1(a.name), QString::fromLatin1(a.expression))
            ->setDisplayFormat(QStringLiteral("#,0.00"));
    }
    cdsItemOrderBuy->SetAggregatesActive(true);
    for (const char* n : {"IOB_QUANTIDY", "IOB_VALUEUNIT", "IOB_VALUETOT", "IOB_VALUEDISCOUNT", "IOB_VALUEOTHERDESP",
                          "PRD_PRICESALE"})
        cdsItemOrderBuy->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    // Changes only the text shown; the stored description stays as it is. With the parameter at
    // "1", a description "Shirt" with reference "A12" shows as "Shirt - A12".
    cdsItemOrderBuy->DeclareField(QStringLiteral("PRD_DESCRIPTION"))->setOnGetText([this](const DataField& f) {
        const QString plain = f.asString();
        try {
            if (Parameter(QStringLiteral("SHOWREFENCE")) != QLatin1String("1"))
                return plain;
            // The parameter comes from the cache, but the reference is queried each time the text
            // is asked for, so a long list with this option on costs one statement per description
            // drawn.
            const QString reference = supplierReference(f.dataSet()->FieldByName(QStringLiteral("PRD_ID"))->asInteger());
            return reference.isEmpty() ? plain : plain + QStringLiteral(" - ") + reference;
        } catch (const std::exception&) {
            // The text is asked for while a screen is being drawn, where an exception has no
            // caller to handle it; a failed lookup just shows the plain description.
            return plain;
        }
    });
}

// Works out an item's total, margin and markup from its own row. For quantity 3 at 10.00 with
// other expenses of 2.00, a discount of 5 gives 30.00 - 1.50 + 2.00 = 30.50 under type "P"
// (percent of the gross) and 30.00 - 5.00 + 2.00 = 27.00 under type "F" (an amount for the whole
// line).
void TDmOrderBuy::calcItem(ClientDataSet& items)
{
    const auto f = [&items](const char* n) { return items.FieldByName(QString::fromLatin1(n)); };
    const Money quantity = moneyOf(f("IOB_QUANTIDY"));
    const Money unit = moneyOf(f("IOB_VALUEUNIT"));
    const Money gross = quantity.mul(unit, Rounding::HalfEven);
    const QString type = trimmed(f("PRD_TYPEDISCOUNT"));
    // Stays zero for any other discount type, so a value in IOB_VALUEDISCOUNT is then left out of
    // the total.
    Money discount;
    if (type == QLatin1String("F"))
        discount = moneyOf(f("IOB_VALUEDISCOUNT"));
    else if (type == QLatin1String("P"))
        discount = gross.mul(moneyOf(f("IOB_VALUEDISCOUNT")), Rounding::HalfEven).div(100, Rounding::HalfEven);
    f("VALUETOTITEM")->setAsMoney(gross - discount + moneyOf(f("IOB_VALUEOTHERDESP")));
    const Money price = moneyOf(f("PRD_PRICESALE"));
    // Margin and markup both divide by the unit cost. Without a cost they are left NULL, which
    // shows as blank rather than as a misleading zero.
    if (unit.isZero()) {
        f("MARGEM")->clear();
        f("MARKUP")->clear();
        return;
    }
    // The margin is a percentage of the cost, not of the sale price: cost 10.00 and price 12.50
    // give a margin of 25 and a markup of 1.25.
    f("MARGEM")->setAsMoney((price - unit).mul(Money::fromInt(100), Rounding::HalfEven).div(unit, Rounding::HalfEven));
    f("MARKUP")->setAsMoney(price.div(unit, Rounding::HalfEven));
}

// Opens the order by its key within the company; HasOrder tells whether one was found.
void TDmOrderBuy::OpenOrder(int orderId, int companyId)
{
    cdsOrderBuy->Close();
    cdsOrderBuy->SetParam(QStringLiteral("ODB_ID"), orderId);
    cdsOrderBuy->SetParam(QStringLiteral("COP_ID"), companyId);
    // The cache is keyed by parameter code alone, without the company, so values of the previous
    // order's company must go before another order is opened.
    m_parameters.clear();
    m_serverDate = QDate();
    m_rates.clear();
    cdsOrderBuy->Open();
}

// An open dataset is not enough: an order that was not found leaves it active but empty.
bool TDmOrderBuy::HasOrder() const
{
    return cdsOrderBuy->Active() && !cdsOrderBuy->IsEmpty();
}

// Looks at the order record only. An item or price row being edited does not count, which is why
// Discard checks the details itself.
bool TDmOrderBuy::Editing() const
{
    const DataSetState s = cdsOrderBuy->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void TDmOrderBuy::Discard()
{
    if (!cdsOrderBuy->Active())
        return;
    // Open edits are cancelled in the details first and then in the order, because CancelUpdates
    // below deals with changes already posted, not with a record still being edited.
    for (ClientDataSet* d : {cdsItemOrderBuy, cdsPriceProduct, cdsAccountPayable, cdsProductxStock, cdsTradeSale})
        if (d->Active() && (d->State() == DataSetState::Edit || d->State() == DataSetState::Insert))
            d->Cancel();
    if (Editing())
        cdsOrderBuy->Cancel();
    cdsOrderBuy->CancelUpdates();
    cdsOrderBuy->Close();
}

// An invalid date means "not read yet". The workstation's date used as a fallback is cached as
// well, so one order keeps one date until the next OpenOrder.
QDate TDmOrderBuy::ServerDate()
{
    if (!m_serverDate.isValid()) {
        const QDate d = QDate::fromString(DateTimeServer(m_connection, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        m_serverDate = d.isValid() ? d : QDate::currentDate();
    }
    return m_serverDate;
}

// The code is matched without regard to case. A value is cached even when empty, so a parameter
// that is not set is not queried again until the next OpenOrder.
QString TDmOrderBuy::Parameter(const QString& code)
{
    const QString key = code.toUpper();
    const auto found = m_parameters.constFind(key);
    if (found != m_parameters.constEnd())
        return *found;
    // With no order loaded the company is 0 and an empty company is passed on; a value read that
    // way also stays cached until OpenOrder.
    const int company = cdsOrderBuy->Active() && !cdsOrderBuy->IsEmpty()
                            ? cdsOrderBuy->FieldByName(QStringLiteral("COP_ID"))->asInteger()
                            : 0;
    const QString value = GetSystemParameter(m_connection, key, company > 0 ? QString::number(company) : QString());
    m_parameters.insert(key, value);
    return value;
}

// First active supplier reference of the product, empty when it has none. There is no ordering and
// no condition on the order's supplier, so with several active rows the database decides which one
// comes back.
QString TDmOrderBuy::supplierReference(int productId)
{
    const DbResult r = m_connection.query(QStringLiteral("SELECT FIRST 1 PDS_IDSUP FROM PRODUCTXSUPPLIER "
                                                         "WHERE PDS_STATUS = 'A' AND PRD_ID = :PRD_ID"),
                                          {{QStringLiteral("PRD_ID"), productId}});
    return r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
}

// Fills and posts the current price row from the current item and order. The caller must first
// place both datasets and put the price row in edit or insert state. Nothing here sets FGA_ID or
// PRD_MRGLUCRO, which the join supplies for loaded rows, so an inserted row needs them beforehand.
// Returns whether a price could be calculated.
bool TDmOrderBuy::FillPriceRow(int newKey, bool postOnFailure)
{
    ClientDataSet* order = cdsOrderBuy;
    ClientDataSet* item = cdsItemOrderBuy;
    ClientDataSet* price = cdsPriceProduct;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto i = [item](const char* n) { return item->FieldByName(QString::fromLatin1(n)); };
    const auto p = [price](const char* n) { return price->FieldByName(QString::fromLatin1(n)); };
    // An empty supplier marks a row not filled before. A row that has one keeps its supplier and
    // states; otherwise the goods go from the supplier's state to the company's.
    if (p("SUP_ID")->isNull()) {
        p("SUP_ID")->setValue(o("SUP_ID")->value());
        p("PRP_UFDESTINO")->setAsString(trimmed(o("CITUF")));
        p("PRP_UFORIGEM")->setAsString(trimmed(o("UFSUPPLIER")));
    }
    p("PRP_PRICECUST")->setAsMoney(moneyOf(i("IOB_VALUEUNIT")));
    p("SYS_DATE")->setAsDate(ServerDate());
    // The company's regime decides the incidence: LR gives A, LP gives S, SI and II give N. Any
    // other regime leaves the row's present value, which is then used in the calculation.
    const QString regime = trimmed(o("COP_REGFED"));
    if (regime == QLatin1String("LR"))
        p("PRP_INCIDE")->setAsString(QStringLiteral("A"));
    else if (regime == QLatin1String("LP"))
        p("PRP_INCIDE")->setAsString(QStringLiteral("S"));
    else if (regime == QLatin1String("SI") || regime == QLatin1String("II"))
        p("PRP_INCIDE")->setAsString(QStringLiteral("N"));

    SalePriceInput in;
    in.supplierCost = moneyOf(p("PRP_PRICECUST"));
    in.freight = moneyOf(p("PRP_FRETE"));
    in.expenses = moneyOf(p("PRP_DESPACES"));
    in.sourceIcms = moneyOf(p("PRP_ICMSFONT"));
    in.entryIpi = moneyOf(p("PRP_IPIENTRADA"));
    in.bonus = moneyOf(p("PRP_BONIF"));
    in.expensePercent = moneyOf(p("PRP_CONTDESPESA"));
    in.markupPercent = moneyOf(p("PRP_PERCMARKUP"));
    const QString incidence = trimmed(p("PRP_INCIDE"));
    // at(0) must not be called on an empty string, so a missing incidence is passed as a null
    // character.
    in.incidence = incidence.isEmpty() ? QChar() : incidence.at(0);
    SalePriceOutput out;
    const bool priced = CalcSalePrice(m_rates, p("FGA_ID")->asInteger(), trimmed(p("PRP_UFORIGEM")),
                                      trimmed(p("PRP_UFDESTINO")), 15, in, out);
    // Leaves the row unposted and still in edit, with the cost, date and incidence set above
    // already in it; the caller has to cancel it or go on.
    if (!priced && !postOnFailure)
        return false;
    // When the calculation fails but the row is to be posted anyway, its price fields and
    // m_lastPrice keep their earlier values.
    if (priced) {
        m_lastPrice = out;
        p("PRP_PRICEREP")->setAsMoney(out.replacementCost);
        p("PRP_CUSTMER")->setAsMoney(out.netCost);
        p("PRP_PRICEMARGZERO")->setAsMoney(out.zeroMarginPrice);
        p("PRP_PRICEEND")->setAsMoney(out.markupPrice);
        p("PRP_PRICESALE")->setAsMoney(out.markupPrice);
        p("PRP_MARKUP")->setAsMoney(out.markupPrice);
        p("PRP_MARGIN")->setAsMoney(MarginSalePrice(out.replacementCost, moneyOf(p("PRD_MRGLUCRO"))));
    }
    // An item whose product was changed takes its price row along.
    p("PRD_ID")->setValue(i("PRD_ID")->value());
    // Only an inserted row gets its key, order, status and company here; an existing row keeps its
    // identity and newKey is ignored.
    if (price->State() == DataSetState::Insert) {
        p("PRP_ID")->setAsInteger(newKey);
        p("ODB_ID")->setValue(o("ODB_ID")->value());
        p("PRP_STATUS")->setAsString(QStringLiteral("A"));
        p("COP_ID")->setValue(o("COP_ID")->value());
    }
    // Posts into the dataset in memory; the database sees the row when the order is applied.
    price->Post();
    return priced;
}

// Voids the order and then its stock rows in the caller's transaction, which the caller must
// commit or roll back. The datasets are not touched, so an order already open still shows its old
// status.
bool TDmOrderBuy::VoidExchangeVoucher(DbTransaction& tx, int orderId, int companyId)
{
    const QVariantMap keys{{QStringLiteral("ODB_ID"), orderId}, {QStringLiteral("COP_ID"), companyId}};
    DbStatement voucher = m_connection.prepare(QStringLiteral(
        "UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = :ODB_ID AND COP_ID = :COP_ID AND ODB_STATUS <> 'I'"));
    // No row changed means the order does not exist, belongs to another company or is already
    // void. Stopping here keeps the stock update, which filters by order alone, from running for
    // an order that failed the company check.
    if (voucher.execute(tx, keys) == 0)
        return false;
    DbStatement stock = m_connection.prepare(
        QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE ODB_ID = :ODB_ID"));
    stock.execute(tx, QVariantMap{{QStringLiteral("ODB_ID"), orderId}});
    return true;
}
