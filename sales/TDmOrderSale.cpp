/*
 * Keeps one order in memory as a tree of datasets, the order as master and its items, stock
 * debits, receivables and payments as details on ODS_ID, and works out totals, save rows and
 * receipts from it. OpenOrder loads the order by number and company; the item methods then act on
 * the current item row, and the save helpers write keys the caller hands in. Reads share the
 * statements of m_lookups and, while a LookupScope lives, one read-only transaction. Several
 * methods move a dataset's cursor; ItemsSummary and TotalPayments put it back.
 */
#include "sales/TDmOrderSale.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReadShapes.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/dataset/DataSetError.h"
#include "sales/OrderMoney.h"

namespace {

// The order with its customer, payment, operation type and company.
QString orderSql()
{
    // Payment, salesman and exchange voucher are left joins because an order may lack them; a
    // missing customer, city, user, operation type or company would make the order disappear. CIT1
    // is a second alias of CITY because CIT already serves the customer. PAY_DESCRIPTION carries
    // the instalment count: a method named CARTAO with 3 instalments reads "CARTAO  3X", with 0 or
    // NULL just "CARTAO". An order of status 'I' yields no row, so HasOrder answers false for it.
    return QStringLiteral("SELECT ODS.*, ") + CustomerForDocumentColumns(u"PEO", u"CIT") +
           QStringLiteral(", "
                          "CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) = 0 THEN PAY.PAY_DESCRIPTION "
                          "ELSE PAY.PAY_DESCRIPTION || '  ' || PAY.PAY_QTDEPARCEL || 'X' END AS PAY_DESCRIPTION, "
                          "PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, PAY.PAY_CHECKLIMIT, PAY.PAY_CREDITDEBIT, USU.USU_LOGIN, "
                          "SLM.SLM_NAME, TPT.TPT_DESCRIPTION AS TPT_DESCNF, TPT.TPT_TYPEOPERATION, TPT.TPT_OBS, "
                          "TPT.TPT_GERFINAN, TPT.TPT_GERCONT, TPT.TPT_GERBOOKFISC, TPT.TPT_GERSINTEG, TPT.TPT_GERESTOCK, "
                          "TPT.TPT_GERECF, TPT.TPT_PRINTMAT, ") +
           CompanyForDocumentColumns(u"COP", u"CIT1") +
           QStringLiteral(", ODB.ODB_VALUETOTGERAL "
                          "FROM ORDERSALE ODS "
                          "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                          "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ODS.PAY_ID "
                          "INNER JOIN USERS USU ON USU.USU_ID = ODS.USU_ID "
                          "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID "
                          "LEFT JOIN SALESMAN SLM ON SLM.SLM_ID = ODS.SLM_ID "
                          "INNER JOIN COMPANY COP ON COP.COP_ID = ODS.COP_ID "
                          "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
                          "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = ODS.ODB_ID "
                          "WHERE ODS.ODS_ID = :ODS_ID AND ODS.COP_ID = :COP_ID AND ODS.ODS_STATUS <> 'I'");
}

// IOS_BASEUNIT holds, in memory only, the unit price before the surcharge.
// PRD_TYPEDISCOUNT is the kind the item's discount was given in (IOS_TYPEDISCOUNT),
// the product's own for an item stored before the item kept it.
QString itemSql()
{
    // The replace works on the text of the shared column list, so it depends on that list spelling
    // PRD.PRD_TYPEDISCOUNT exactly so; otherwise the item's own discount kind would silently not
    // be read. IOS_BASEUNIT is cast to give the NULL column a numeric type, and its starting NULL
    // is what tells ItemBasePrice that no price was set since the item was loaded.
    return QStringLiteral("SELECT IOS.IOS_ID, IOS.ODS_ID, IOS.PRD_ID, IOS.IOS_QUANTIDY, IOS.IOS_VALUEUNIT, "
                          "IOS.IOS_VALUEDISCOUNT, IOS.IOS_VALUEACRESCIMO, IOS.IOS_VALUETOT, IOS.IOS_VALUETOTDISCTO, "
                          "IOS.IOS_EMBSALE, IOS.IOS_LASTPRICE, IOS.IOS_OFFER, IOS.IOS_TYPEDISCOUNT, IOS.SYS_DATE, ") +
           ProductForSaleColumns(u"PRD").replace(
               QStringLiteral("PRD.PRD_TYPEDISCOUNT"),
               QStringLiteral("COALESCE(IOS.IOS_TYPEDISCOUNT, PRD.PRD_TYPEDISCOUNT) AS PRD_TYPEDISCOUNT")) +
           QStringLiteral(", CASE WHEN PRD.PRD_SERVICE = 'S' THEN 'Serviço(s)' ELSE 'Produto(s)' END AS PRD_DESCSERVICE, "
                          "CAST(NULL AS DOUBLE PRECISION) AS IOS_BASEUNIT "
                          "FROM ITEMORDERSALE IOS "
                          "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
                          "WHERE IOS.ODS_ID = :ODS_ID ORDER BY IOS.IOS_ID");
}

// There is no filter on PRS_STATUS: RebuildStockDebits deletes what this reads, so it reaches the
// order's rows whatever their status.
const char* const kStockSql =
    "SELECT PRS.ODS_ID, PRS.PRS_ID, PRS.PRD_ID, PRS.PRS_QTDE, PRS.PRS_STATUS, PRS.SYS_DATE, PRS.PRS_GARANTIA, "
    "PRS.PRS_VALIDITY, PRS.PRS_DC, PRS.COP_ID FROM PRODUCTXSTOCK PRS WHERE PRS.ODS_ID = :ODS_ID";

// Receivables of status 'I' stay out, so ClearReceivables does not touch them. A point-of-sale
// record is matched on both POS_ID and PST_ID; the left join keeps receivables that have none.
const char* const kReceivableSql =
    "SELECT ACR.ACR_ID, ACR.ODS_ID, ACR.ACR_VALUE, ACR.ACR_DATEPAYMENT, ACR.ACR_NUMBERPARC, ACR.ACR_SYSDATE, "
    "ACR.USU_ID, ACR.ACR_STATUS, ACR.ACR_NOTE, ACR.ACR_DATEVENCTO, ACR.COP_ID, ACR.PEO_ID, ACR.ACR_VALUEJURO, "
    "ACR.ACR_VALUEMULTA, ACR.ACR_VALUEACRESCIMO, ACR.ACR_VALUEDISCOUNT, ACR.PAY_ID, ACR.ACR_VALUEDOWNLOADED, "
    "ACR.TPT_ID, ACR.ACR_GROUPED, ACR.SLM_ID, ACR.ACR_DATEREDUCTION, POS.POS_ID, POS.POS_CANCEL "
    "FROM ACCOUNTRECEIVABLE ACR "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID "
    "WHERE ACR.ODS_ID = :ODS_ID AND ACR.ACR_STATUS <> 'I'";

// The inner join keeps only rows whose payment method is active, so TotalPayments and the receipt
// count just those. OSP_ID order is the order in which the receipt lists them.
const char* const kPaymentRowsSql =
    "SELECT OSP.OSP_ID, OSP.ODS_ID, OSP.PAY_ID, OSP.OSP_VALUEBUY, OSP.OSP_STATUS, OSP.SYS_DATE, "
    "PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL, PAY.PAY_CREDITDEBIT "
    "FROM ORDERSALEXPAYMENT OSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = OSP.PAY_ID AND PAY.PAY_STATUS = 'A' "
    "WHERE OSP.ODS_ID = :ODS_ID ORDER BY OSP.OSP_ID";

const char* const kDebitPeopleSql =
    "SELECT ODX.ODX_ID, ODX.ODS_ID, ODX.PEO_ID, ODX.ODX_VALUETOTGERAL, ODX.ODX_STATUS "
    "FROM ORDEREXTRACT ODX WHERE ODX.ODS_ID = :ODS_ID";

// Oldest invoice first. The payment is a left join, so an invoice without one is still listed.
const char* const kOrderXDriveSaleSql =
    "SELECT OXD.ODS_ID, OXD.DVS_ID, DVS.DVS_NUMBER, DVS.DVS_DATE, DVS.DVS_DATEDELIVERY, DVS.PAY_ID, "
    "PAY.PAY_DESCRIPTION, DVS.DVS_VALUETOTGERAL FROM ORDERXDRIVESALE OXD "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = OXD.DVS_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID WHERE OXD.ODS_ID = :ODS_ID ORDER BY DVS.DVS_DATE";

// The methods offered for choice: those marked PAY_OUTPUT 'S' and not inactive, in alphabetical
// order. The payment rows of an order have their own query above and do not depend on this list.
const char* const kPaymentListSql =
    "SELECT PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET FROM PAYMENT "
    "WHERE PAY_ID <> 999999 AND PAY_DESCRIPTION <> 'INUTILIZAÇÃO NFE' AND PAY_STATUS <> 'I' AND PAY_OUTPUT = 'S' "
    "ORDER BY PAY_DESCRIPTION";

// The company whose logo the duplicate shows.
const char* const kCompanySql =
    "SELECT COP.*, CIT.CIT_NAME, CIT.CIT_UF FROM COMPANY COP "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :COP_ID";

// Exchange vouchers still free to use: the NOT EXISTS drops a voucher as soon as an order that is
// not of status 'I' refers to it, and an order set to 'I' makes it free again. The company columns
// come from the same helper as the order's, so PrintReceiptHeader can read the same field names
// from either dataset.
QString printTradeSql()
{
    return QStringLiteral("SELECT CAST(' ' AS CHAR(1)) AS X, ODB.SYS_DATE, ODB.ODB_ID, ODB.ODB_VALUETOTGERAL AS VALOR, ") +
           CompanyForDocumentColumns(u"COP", u"CIT") +
           QStringLiteral(" FROM ORDERBUY ODB "
                          "INNER JOIN COMPANY COP ON COP.COP_ID = ODB.COP_ID INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                          "WHERE ODB.ODB_STATUS <> 'I' AND ODB.SUP_ID = 999999 AND NOT EXISTS (SELECT 1 FROM ORDERSALE ODS "
                          "WHERE ODS.ODB_ID = ODB.ODB_ID AND ODS.ODS_STATUS <> 'I') ORDER BY ODB.ODB_ID");
}

// Query, provider and client dataset of one name on the module's connection.
ClientDataSet* chain(QObject* owner, DbConnection& db, const char* name, SqlQuery*& query, SqlProvider*& provider)
{
    // The SQL is left empty here; whoever needs the dataset sets it on the query before opening,
    // as the constructor does for sqqCompany.
    return MakeDataSetChain(owner, db, QString::fromLatin1(name), QString(), query, provider);
}

ClientDataSet* detail(QObject* owner, const char* name, const QString& sql, ClientDataSet* master)
{
    // A detail has no provider of its own: it carries its SQL as command text and hangs on the
    // master by ODS_ID. The master must therefore exist before the detail is built. The owner
    // passed in becomes the QObject parent and frees it.
    auto* cds = new ClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    cds->SetMasterLink(master, {{QStringLiteral("ODS_ID"), QStringLiteral("ODS_ID")}});
    return cds;
}

void declareMoney(ClientDataSet* cds, std::initializer_list<const char*> names, const char* format = ",0.00")
{
    for (const char* n : names)
        cds->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QString::fromLatin1(format));
}

// Display text of the discount kind: "F" shows as R$, "P" as %, anything else as nothing. The
// stored letter is unchanged, and calcItem goes on reading the letter.
QString discountTypeText(const DataField& f)
{
    const QString t = f.asString().trimmed();
    if (t == QLatin1String("F"))
        return QStringLiteral("R$");
    if (t == QLatin1String("P"))
        return QStringLiteral("%");
    return QString();
}

} // namespace

// Turns a query value into Money. Invalid and NULL both become zero, so sums need no test of their
// own; a Money passes through untouched, and other types go through a double and are rounded.
Money VariantMoney(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// A NULL field counts as zero. Float columns are rounded half up explicitly, because a double may
// hold a price slightly off its decimal value; other types are taken as the field's own Money. The
// pointer is used without a test, so the field must exist.
Money FieldMoney(const DataField* field)
{
    if (field->isNull())
        return Money();
    if (field->type() == FieldType::Float)
        return Money::fromDoubleRounded(field->asFloat(), Rounding::HalfUp);
    return field->asMoney();
}

// Trimmed because the callers compare with bare codes such as "S", and a blank-padded column value
// would otherwise not match.
QString FieldText(const DataField* field)
{
    return field->asString().trimmed();
}

// Builds the datasets but opens none. The order comes first since the six details take it as
// master, and the field declarations come last since they need the datasets. The raw pointers are
// children of this module, so nothing is deleted by hand.
TDmOrderSale::TDmOrderSale(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_lookups(connection)
{
    setObjectName(QStringLiteral("DmOrderSale"));
    cdsOrderSale = MakeDataSetChain(this, m_connection, QStringLiteral("OrderSale"), orderSql(), sqqOrderSale, dspOrderSale);
    cdsOrderSale->SetCascadeDeletes(true);
    cdsOrderSale->SetCascadeUpdates(true);

    cdsItemOrderSale = detail(this, "cdsItemOrderSale", itemSql(), cdsOrderSale);
    cdsProductxStock = detail(this, "cdsProductxStock", QString::fromUtf8(kStockSql), cdsOrderSale);
    cdsAccountReceivable = detail(this, "cdsAccountReceivable", QString::fromUtf8(kReceivableSql), cdsOrderSale);
    cdsOrderSalexPayment = detail(this, "cdsOrderSalexPayment", QString::fromUtf8(kPaymentRowsSql), cdsOrderSale);
    cdsDebitPeople = detail(this, "cdsDebitPeople", QString::fromUtf8(kDebitPeopleSql), cdsOrderSale);
    cdsOrderXDriveSale = detail(this, "cdsOrderXDriveSale", QString::fromUtf8(kOrderXDriveSaleSql), cdsOrderSale);
    // Each detail gets the same cascade setting as the master.
    for (ClientDataSet* d : {cdsItemOrderSale, cdsProductxStock, cdsAccountReceivable, cdsOrderSalexPayment,
                             cdsDebitPeople, cdsOrderXDriveSale})
        d->SetCascadeUpdates(true);
    // Read only: the link to invoices is written by the invoices.
    cdsOrderXDriveSale->SetUpdateTable(QStringLiteral("ORDERXDRIVESALE"));

    sqqPayment = new SqlQuery(this);
    sqqPayment->SetConnection(&m_connection);
    sqqPayment->SetSQL(QString::fromUtf8(kPaymentListSql));
    dspPayment = new SqlProvider(this);
    dspPayment->SetDataSet(sqqPayment);
    cdsPayment = new ClientDataSet(this);
    cdsPayment->setObjectName(QStringLiteral("cdsPayment"));
    cdsPayment->SetProvider(dspPayment);

    sqqPrintTrade = new SqlQuery(this);
    sqqPrintTrade->SetConnection(&m_connection);
    sqqPrintTrade->SetSQL(printTradeSql());
    dspPrintTrade = new SqlProvider(this);
    dspPrintTrade->SetDataSet(sqqPrintTrade);
    cdsPrintTrade = new ClientDataSet(this);
    cdsPrintTrade->setObjectName(QStringLiteral("cdsPrintTrade"));
    cdsPrintTrade->SetProvider(dspPrintTrade);

    // These three get neither provider nor SQL here; whoever uses them supplies their structure
    // and rows.
    cdsPrint = new ClientDataSet(this);
    cdsPrint->setObjectName(QStringLiteral("cdsPrint"));
    cdsDuplicate = new ClientDataSet(this);
    cdsDuplicate->setObjectName(QStringLiteral("cdsDuplicate"));
    cdsItemDuplicate = new ClientDataSet(this);
    cdsItemDuplicate->setObjectName(QStringLiteral("cdsItemDuplicate"));
    cdsSearchAccReceivable = chain(this, m_connection, "SearchAccReceivable", sqqSearchAccReceivable, dspSearchAccReceivable);
    cdsCompany = chain(this, m_connection, "Company", sqqCompany, dspCompany);
    sqqCompany->SetSQL(QString::fromUtf8(kCompanySql));

    // Every refused record of the tree stops the apply; the caller reports it.
    const auto abortOnError = [](ClientDataSet&, const ReconcileError& e) {
        WriteLog(QStringLiteral("Erro ao gravar pedido de venda: ") + e.message);
        return ReconcileAction::Abort;
    };
    // Abort is returned for each refused record, so the apply stops there rather than going on
    // with an order stored in part. The log gets the database's message.
    cdsOrderSale->SetOnReconcileError(abortOnError);

    declareOrderFields();
    declareItemFields();
}

// Defaulted here rather than in the header; the datasets, queries and providers go with the
// QObject parent.
TDmOrderSale::~TDmOrderSale() = default;

// Only display formats are set here; the stored values keep their full decimals.
void TDmOrderSale::declareOrderFields()
{
    declareMoney(cdsOrderSale, {"ODS_VALUEFRETE", "ODS_VALUEDISCOUNT", "ODS_VALUEACRESCIMO", "ODS_VALUEDESP",
                                "ODS_QUANTIDY", "ODS_VALUETOTUNIT", "ODS_VALUETOTGERAL", "ODS_VLRTROCO", "LIMITE",
                                "ODB_VALUETOTGERAL"});
    declareMoney(cdsAccountReceivable, {"ACR_VALUE", "ACR_VALUEDISCOUNT", "ACR_VALUEDOWNLOADED"});
    declareMoney(cdsOrderSalexPayment, {"OSP_VALUEBUY"});
}

void TDmOrderSale::declareItemFields()
{
    // Quantity and unit price show three decimals, as quantities may be fractions and unit prices
    // finer than a cent; the amounts below show two.
    cdsItemOrderSale->DeclareField(QStringLiteral("IOS_QUANTIDY"))->setDisplayFormat(QStringLiteral(",0.000"));
    cdsItemOrderSale->DeclareField(QStringLiteral("IOS_VALUEUNIT"))->setDisplayFormat(QStringLiteral(",0.000"));
    declareMoney(cdsItemOrderSale, {"IOS_VALUEDISCOUNT", "IOS_VALUEACRESCIMO", "IOS_VALUETOT", "PRD_PRICESALE",
                                    "PRD_VALUEDISCOUNT"});
    // The three calculated fields are filled by calcItem and are not columns of the item query.
    // StoreItemTotal copies VALUETOTITEM into the stored IOS_VALUETOT.
    cdsItemOrderSale->AddCalculatedField(QStringLiteral("VALUETOTITEM"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.000"));
    cdsItemOrderSale->AddCalculatedField(QStringLiteral("VALUETOTSDSCTO"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.00"));
    cdsItemOrderSale->AddCalculatedField(QStringLiteral("TOTALSDSCTO"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.00"));
    // The list names the inputs of calcItem. A field that calcItem starts to read must be added
    // here as well, or a change to it would leave the totals as they were.
    cdsItemOrderSale->SetOnCalcFields([this](ClientDataSet& items) { calcItem(items); },
                                      {QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("IOS_QUANTIDY"),
                                       QStringLiteral("IOS_VALUEUNIT"), QStringLiteral("IOS_VALUEDISCOUNT")});
    // This sum is quantity times unit price before any discount: 2 at 10.00 and 1 at 5.00 give
    // 25.00.
    cdsItemOrderSale->AddAggregateField(QStringLiteral("TOTITEMGERAL"), QStringLiteral("SUM(IOS_QUANTIDY * IOS_VALUEUNIT)"))
        ->setDisplayFormat(QStringLiteral("#,0.00"));
    cdsItemOrderSale->AddAggregateField(QStringLiteral("TOTITEMQTDE"), QStringLiteral("SUM(IOS_QUANTIDY)"))
        ->setDisplayFormat(QStringLiteral(",0.00"));
    cdsItemOrderSale->DeclareField(QStringLiteral("PRD_TYPEDISCOUNT"))->setOnGetText(discountTypeText);
    // Shows the description with the supplier's reference when the company's parameter SHOWREFENCE
    // is "1", as in "PARAFUSO - 123". A row without product or description shows empty text
    // instead of a lone dash. The reference is queried each time the text is asked for, and
    // Parameter answers from its cache. On an error the plain description is shown, so a failed
    // lookup costs the reference and not the row.
    cdsItemOrderSale->DeclareField(QStringLiteral("PRD_DESCRIPTION"))->setOnGetText([this](const DataField& f) {
        const QString plain = f.asString();
        try {
            // Before an order is open there is no company to ask for, and 0 makes Parameter answer
            // without one.
            const int company = cdsOrderSale->Active() ? cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
            if (Parameter(QStringLiteral("SHOWREFENCE"), company) != QLatin1String("1"))
                return plain;
            const int product = f.dataSet()->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
            if (product == 0 || plain.isEmpty())
                return QString();
            return plain + QStringLiteral(" - ") + SupplierReference(product);
        } catch (const std::exception&) {
            return plain;
        }
    });
}

// Reads only the fields named where it is set on the items (keep both lists alike).
void TDmOrderSale::calcItem(ClientDataSet& items)
{
    try {
        // Fields live as long as their dataset: the items' own are looked up once, not
        // at every change (a clone of the items has fields of its own).
        const auto lookUp = [&items] {
            const auto field = [&items](const char* name) { return items.FieldByName(QString::fromLatin1(name)); };
            // Filled by position, so the order must stay that of the members: three inputs after
            // the kind, then the item total and the two fields that receive the same net value.
            return ItemCalcFields{field("PRD_TYPEDISCOUNT"), field("IOS_QUANTIDY"),  field("IOS_VALUEUNIT"),
                                  field("IOS_VALUEDISCOUNT"), field("VALUETOTITEM"), field("VALUETOTSDSCTO"),
                                  field("TOTALSDSCTO")};
        };
        // A clone's fields are looked up on each call and kept only in this local. Storing them in
        // m_itemCalcFields would leave the module pointing into a dataset that may be gone by the
        // next call.
        ItemCalcFields other;
        if (&items != cdsItemOrderSale)
            other = lookUp();
        else if (!m_itemCalcFields.type)
            m_itemCalcFields = lookUp();
        const ItemCalcFields& f = &items == cdsItemOrderSale ? m_itemCalcFields : other;
        const QString type = FieldText(f.type);
        // Only the first letter of the kind is passed on; without a kind a null QChar goes in.
        // NULL quantity, price or discount count as zero through FieldMoney, so a row just
        // appended can be calculated too.
        const ItemTotals t = CalcItemTotals(FieldMoney(f.quantity), FieldMoney(f.unit), FieldMoney(f.discount),
                                            type.isEmpty() ? QChar() : type.at(0));
        f.total->setAsMoney(t.valueTotItem);
        f.net->setAsMoney(t.valueTotSDscto);
        f.netCopy->setAsMoney(t.valueTotSDscto);
    } catch (const std::exception& e) {
        // The error ends here because this runs inside the dataset's own recalculation, where a
        // throw would break off whatever edit or move set it off.
        WriteLog(QStringLiteral("Erro ao executar cdsItemOrderSaleCalcFields:") + QString::fromUtf8(e.what()));
    }
}

// The dataset is closed before the parameters change so that Open runs the query anew. Both keys
// must match: an order of another company opens as an empty dataset without an error, so callers
// ask HasOrder afterwards. The parameter cache is emptied so that each order works with the
// settings as they are now.
void TDmOrderSale::OpenOrder(int orderId, int companyId)
{
    cdsOrderSale->Close();
    cdsOrderSale->SetParam(QStringLiteral("ODS_ID"), orderId);
    cdsOrderSale->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsOrderSale->Open();
    ClearParameterCache();
}

// Active is tested first, so that a closed dataset is not asked whether it is empty.
bool TDmOrderSale::HasOrder() const
{
    return cdsOrderSale->Active() && !cdsOrderSale->IsEmpty();
}

// Looks at the order's own record only; an item or payment row being edited does not count.
bool TDmOrderSale::Editing() const
{
    const DataSetState s = cdsOrderSale->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

// Adds up the items as they stand on screen. The loop moves the real cursor instead of reading
// rows by index, because ItemBasePrice works on the current record. Returns zeros when the items
// are not open.
OrderItemsSummary TDmOrderSale::ItemsSummary() const
{
    OrderItemsSummary s;
    ClientDataSet* items = cdsItemOrderSale;
    if (!items->Active())
        return s;
    // A row still being typed is posted first, so its values are in the sums and moving the cursor
    // finds no open edit. The method is const, yet it can change the item dataset in this way.
    if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
        items->Post();
    const ClientDataSet::Bookmark here = items->GetBookmark();
    for (items->First(); !items->Eof(); items->Next()) {
        const Money qty = FieldMoney(items->FieldByName(QStringLiteral("IOS_QUANTIDY")));
        const Money unit = FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEUNIT")));
        const Money pct = FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEACRESCIMO")));
        s.quantity += qty;
        s.productsTotal += qty.mul(unit);
        // The discount is taken as a difference: with VALUETOTSDSCTO at 20.00 and a stored
        // IOS_VALUETOT of 18.00 the row adds 2.00. IOS_VALUETOT must therefore be up to date,
        // which is the work of StoreItemTotal.
        s.discountTotal += FieldMoney(items->FieldByName(QStringLiteral("VALUETOTSDSCTO"))) -
                           FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUETOT")));
        // The surcharge is worked out from the price before it, since the unit price may already
        // contain it and would then be surcharged twice.
        s.surchargeTotal += ItemSurchargeAmount(qty, ItemBasePrice(), pct);
        ++s.count;
    }
    // Rounded once on the sum, not per item, so that small fractions are not lost row by row.
    // Half-even sends a tie to the even cent: 0.125 becomes 0.12 and 0.135 becomes 0.14.
    s.surchargeTotal = s.surchargeTotal.rounded(2, Rounding::HalfEven);
    // A bookmark of 0 means there was no current row to go back to, as with an empty list.
    if (here != 0 && items->BookmarkValid(here))
        items->GotoBookmark(here);
    return s;
}

// Copies the calculated total into the stored column for the current item. It neither starts an
// edit nor posts, so the caller does both. ItemsSummary and the receipt read the stored column,
// and would show the old amount if this were left out after a price, quantity or discount change.
void TDmOrderSale::StoreItemTotal()
{
    cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUETOT"))
        ->setAsMoney(FieldMoney(cdsItemOrderSale->FieldByName(QStringLiteral("VALUETOTITEM"))));
}

// The current item's unit price without its surcharge, from the best source at hand: the base set
// by SetItemPrice, else the unit price of a new row as it stands, else the stored unit price with
// the stored surcharge taken out.
Money TDmOrderSale::ItemBasePrice() const
{
    const DataField* base = cdsItemOrderSale->FieldByName(QStringLiteral("IOS_BASEUNIT"));
    if (!base->isNull())
        return FieldMoney(base);
    // A stored item carries its surcharge in the unit price, computed with the
    // percentage it was stored with.
    const DataField* pct = cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUEACRESCIMO"));
    // The old percentage is needed, not the present one: if an item was stored with 10 and the
    // field now says 5, the stored unit price still contains 10, and taking out 5 would leave part
    // of the surcharge in the base.
    const Money storedPct = VariantMoney(pct->oldValue());
    const DataField* unit = cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUEUNIT"));
    // A new row has no stored price to go back to, so its current unit price is taken as the base.
    if (cdsItemOrderSale->RecordUpdateStatus() == UpdateStatus::Inserted || !unit->oldValue().isValid())
        return FieldMoney(unit);
    return BaseUnitPrice(VariantMoney(unit->oldValue()), storedPct);
}

// Both fields are set together: PRD_TYPEDISCOUNT is the one calcItem and the display read,
// IOS_TYPEDISCOUNT the item's own column, which the query prefers when the order is read again.
// Setting one alone would let the totals differ after reopening.
void TDmOrderSale::SetItemDiscountType(const QVariant& type)
{
    cdsItemOrderSale->FieldByName(QStringLiteral("PRD_TYPEDISCOUNT"))->setValue(type);
    cdsItemOrderSale->FieldByName(QStringLiteral("IOS_TYPEDISCOUNT"))->setValue(type);
}

// Keeps the base beside the final price, so that a later change of the percentage can start from
// the base and not from a price already surcharged. Without applySurcharge the unit price equals
// the base, while the percentage field stays as it is. The percentage must be in the record before
// this is called.
void TDmOrderSale::SetItemPrice(Money basePrice, bool applySurcharge)
{
    const Money pct = FieldMoney(cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUEACRESCIMO")));
    cdsItemOrderSale->FieldByName(QStringLiteral("IOS_BASEUNIT"))->setAsMoney(basePrice);
    cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUEUNIT"))
        ->setAsMoney(applySurcharge ? SurchargedUnitPrice(basePrice, pct) : basePrice);
}

// A payment row not yet saved is known by its negative OSP_ID. The count is the number of keys
// KeyNewPaymentRows will use from firstKey on, so it is what a caller has to reserve. Rows are
// read by index, which leaves the cursor where it was.
int TDmOrderSale::NewPaymentRows() const
{
    ClientDataSet* rows = cdsOrderSalexPayment;
    if (!rows->Active())
        return 0;
    const int key = rows->FieldByName(QStringLiteral("OSP_ID"))->index();
    int count = 0;
    for (int row = 0; row < rows->VisibleRowCount(); ++row)
        if (rows->ValueAt(row, key).toInt() < 0)
            ++count;
    return count;
}

// Gives the next new payment row a temporary key that no other row has, one above the highest
// negative key in use. The first is -2000000000; with that one and a saved row 57 present, the
// next is -1999999999. Stored keys are positive and are passed over. Because the keys rise, new
// rows keep their order of entry when sorted by key.
int TDmOrderSale::NextPaymentPlaceholder() const
{
    int next = -2000000000;
    ClientDataSet* rows = cdsOrderSalexPayment;
    if (!rows->Active())
        return next;
    const int key = rows->FieldByName(QStringLiteral("OSP_ID"))->index();
    for (int row = 0; row < rows->VisibleRowCount(); ++row) {
        const int k = rows->ValueAt(row, key).toInt();
        if (k < 0 && k >= next)
            next = k + 1;
    }
    return next;
}

// Replaces the temporary keys by real ones, counting up from firstKey. With firstKey 500, the keys
// 57, -2000000000 and -1999999999 become 57, 500 and 501. Rows already stored keep theirs. The
// caller must own as many keys as NewPaymentRows counted, and the cursor ends behind the last row.
void TDmOrderSale::KeyNewPaymentRows(int firstKey)
{
    ClientDataSet* rows = cdsOrderSalexPayment;
    if (!rows->Active())
        return;
    DataField* key = rows->FieldByName(QStringLiteral("OSP_ID"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (key->asInteger() >= 0)
            continue;
        rows->Edit();
        key->setAsInteger(firstKey++);
        rows->Post();
    }
}

// Sums the payment rows of the order, stored and new alike, and returns to the row that was
// current. Zero when the rows are not open.
Money TDmOrderSale::TotalPayments() const
{
    Money total;
    ClientDataSet* rows = cdsOrderSalexPayment;
    if (!rows->Active())
        return total;
    const ClientDataSet::Bookmark here = rows->GetBookmark();
    for (rows->First(); !rows->Eof(); rows->Next())
        total += FieldMoney(rows->FieldByName(QStringLiteral("OSP_VALUEBUY")));
    if (here != 0 && rows->BookmarkValid(here))
        rows->GotoBookmark(here);
    return total;
}

// Answers from a cache keyed by code and company, such as "PRINTEAN|3"; codes are compared in
// upper case. The first miss for a company loads its whole set, so the following codes need no
// query.
QString TDmOrderSale::Parameter(const QString& code, int companyId)
{
    const QString key = code.toUpper() + QLatin1Char('|') + QString::number(companyId);
    const auto found = m_parameters.constFind(key);
    if (found != m_parameters.constEnd())
        return *found;
    // One read brings every parameter of the company (without a company, the lowest
    // company's row of each code, as GetSystemParameter answers).
    try {
        QString sql = QStringLiteral(
            "SELECT SP_CODE, SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_TYPE IN ('BACKOFFICE', 'ZAFIRANTA') "
            "AND SP_STATUS = 'A'");
        QVariantMap params;
        if (companyId > 0) {
            sql += QStringLiteral(" AND COP_ID = :COP");
            params.insert(QStringLiteral("COP"), companyId);
        }
        // Later rows overwrite earlier ones in the cache, so with companies 3 and 1 both holding a
        // code the value of company 1 is written last and stays.
        sql += QStringLiteral(" ORDER BY COP_ID DESC");
        const DbResult r = Query(sql, params);
        const QString suffix = QLatin1Char('|') + QString::number(companyId);
        // The requested code is entered as empty before the rows are, so a code the table does not
        // have is remembered too and does not run the query at each call. If it does exist, the
        // loop overwrites the entry.
        m_parameters.insert(key, QString());
        for (int i = 0; i < r.rowCount(); ++i)
            m_parameters.insert(r.value(i, 0).toString().trimmed().toUpper() + suffix, r.value(i, 1).toString());
    } catch (const DbError& e) {
        // Nothing is cached on a failure: the caller gets an empty value now, and the next call
        // asks the database again.
        WriteLog(QStringLiteral("Erro ao executar query SYSTEMPARAMETERSXCOMP - ") + e.message());
        return QString();
    }
    return m_parameters.value(key);
}

// The statement belongs to m_lookups and is handed out by reference. CheckStockInTransaction gets
// its block from here as well and runs it in the save's transaction.
DbStatement& TDmOrderSale::Statement(const QString& sql)
{
    return m_lookups.statement(sql);
}

// Inside a LookupScope the statement runs in the scope's transaction, otherwise without one being
// passed. Errors go to the caller as DbError.
DbResult TDmOrderSale::Query(const QString& sql, const QVariantMap& params)
{
    DbStatement& st = Statement(sql);
    return m_lookupTx ? st.query(*m_lookupTx, params) : st.query(params);
}

// Differs from Query only outside a scope, where the text goes to m_lookups to be run; within a
// scope both run in the shared transaction.
DbResult TDmOrderSale::Lookup(const QString& sql, const QVariantMap& params)
{
    if (m_lookupTx)
        return Statement(sql).query(*m_lookupTx, params);
    return m_lookups.query(sql, params);
}

// Opens one read-only transaction for the lookups made while the scope lives, sparing each a
// transaction of its own. Scopes may be nested: the outermost one starts the transaction and is
// its owner, an inner one finds it and leaves it alone.
TDmOrderSale::LookupScope::LookupScope(TDmOrderSale& module) : m_module(module)
{
    if (!m_module.m_lookupTx) {
        DbTransactionOptions readOnly;
        readOnly.readOnly = true;
        m_module.m_lookupTx = std::make_unique<DbTransaction>(m_module.m_connection.begin(readOnly));
        m_owner = true;
    }
}

TDmOrderSale::LookupScope::~LookupScope()
{
    // Only the owner ends the transaction; an inner scope doing so would take it away from the
    // lookups still to come in the outer one.
    if (!m_owner)
        return;
    try {
        // The commit error is caught because a destructor must not throw. The reset below runs in
        // either case, so that later lookups do not use a finished transaction.
        m_module.m_lookupTx->commit();
    } catch (const DbError&) {
        // Nothing was written through it; rolling back on release is as good.
    }
    m_module.m_lookupTx.reset();
}

// The reference of one active supplier row of the product, or empty text when it has none.
QString TDmOrderSale::SupplierReference(int productId)
{
    const DbResult r = Query(QStringLiteral("SELECT FIRST 1 PDS_IDSUP FROM PRODUCTXSUPPLIER "
                                            "WHERE PDS_STATUS = 'A' AND PRD_ID = :PRD_ID"),
                             {{QStringLiteral("PRD_ID"), productId}});
    return r.isEmpty() ? QString() : r.value(0, 0).toString();
}

std::optional<InstalmentTerms> TDmOrderSale::PaymentTerms(int paymentId, QString* creditDebit)
{
    const DbResult pay = Lookup(QStringLiteral("SELECT PAY_ID, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS, PAY_CREDITDEBIT, "
                                              "PAY_TAXCREDITDEBIT FROM PAYMENT WHERE PAY_ID = :ID"),
                               {{QStringLiteral("ID"), paymentId}});
    if (pay.isEmpty())
        return std::nullopt;
    InstalmentTerms terms;
    terms.count = pay.value(0, "PAY_QTDEPARCEL").toInt();
    terms.daysBetween = pay.value(0, "PAY_INTBILLET").toInt();
    terms.interestPercent = VariantMoney(pay.value(0, "PAY_PERCJROS"));
    const QString card = pay.value(0, "PAY_CREDITDEBIT").toString().trimmed();
    terms.card = card == QLatin1String("S");
    terms.cardFeePercent = VariantMoney(pay.value(0, "PAY_TAXCREDITDEBIT"));
    if (creditDebit)
        *creditDebit = card;
    return terms;
}

// Adds one receivable per instalment to those already there, so a caller that wants to replace
// them runs ClearReceivables first. Company, operation, customer and salesman are copied from the
// order, which must be on its record.
void TDmOrderSale::AppendReceivables(const QList<Instalment>& parts, int firstKey, int paymentId, int userId)
{
    ClientDataSet* order = cdsOrderSale;
    ClientDataSet* acr = cdsAccountReceivable;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto a = [acr](const char* n) { return acr->FieldByName(QString::fromLatin1(n)); };
    const QDate orderDate = o("ODS_DATE")->asDate();
    QDate today;
    for (const Instalment& p : parts) {
        acr->Append();
        // Keys follow the instalment number, not the position in the list: with firstKey 900,
        // instalment 1 gets 900 and instalment 3 gets 902. The caller must have reserved one key
        // per instalment. ACR_GROUPED starts as the receivable's own key.
        const int key = firstKey + p.number - 1;
        a("ACR_ID")->setAsInteger(key);
        a("ACR_GROUPED")->setAsInteger(key);
        a("COP_ID")->setValue(o("COP_ID")->value());
        a("TPT_ID")->setValue(o("TPT_ID")->value());
        a("PAY_ID")->setAsInteger(paymentId);
        a("PEO_ID")->setValue(o("PEO_ID")->value());
        a("SLM_ID")->setValue(o("SLM_ID")->value());
        a("ACR_VALUE")->setAsMoney(p.value);
        a("ACR_SYSDATE")->setAsDate(orderDate);
        a("USU_ID")->setAsInteger(userId);
        a("ACR_DATEVENCTO")->setAsDate(p.dueDate);
        a("ACR_VALUEDISCOUNT")->setAsMoney(p.cardFee);
        // An instalment due on the order's date is entered as received at once, less the card fee:
        // 100.00 with a fee of 2.50 is taken in as 97.50. Instalments due on another date leave
        // these three fields unset.
        if (p.dueDate == orderDate) {
            // The server is asked at most once, and only if some instalment is due on the order's
            // date. The payment date is the server's today: an order dated the 3rd and saved on
            // the 5th is received on the 5th.
            if (!today.isValid())
                today = ServerDate();
            a("ACR_DATEPAYMENT")->setAsDate(today);
            a("ACR_VALUEDOWNLOADED")->setAsMoney(p.value - p.cardFee);
            a("ACR_DATEREDUCTION")->setAsDate(today);
        }
        // Number and count in one text, so the second of three reads "2/3".
        a("ACR_NUMBERPARC")->setAsString(QString::number(p.number) + QLatin1Char('/') + QString::number(parts.size()));
        a("ACR_STATUS")->setAsString(QStringLiteral("O"));
        a("ACR_VALUEJURO")->setAsMoney(Money());
        a("ACR_VALUEMULTA")->setAsMoney(Money());
        a("ACR_VALUEACRESCIMO")->setAsMoney(Money());
        acr->Post();
    }
}

// Deletes the first row until none is left, since each deletion moves the rest up and a running
// index would skip rows.
void TDmOrderSale::ClearReceivables()
{
    ClientDataSet* acr = cdsAccountReceivable;
    while (!acr->IsEmpty()) {
        acr->First();
        acr->Delete();
    }
}

// Counts the items for which RebuildStockDebits will write a row, so that the caller can reserve
// as many keys. The test on PRD_CONTROLSTOCK must stay the same in both, or keys would run short.
int TDmOrderSale::StockDebitCount() const
{
    ClientDataSet* items = cdsItemOrderSale;
    const int flag = items->FieldByName(QStringLiteral("PRD_CONTROLSTOCK"))->index();
    int rows = 0;
    for (int row = 0; row < items->VisibleRowCount(); ++row)
        rows += items->ValueAt(row, flag).toString().trimmed() == QLatin1String("S") ? 1 : 0;
    return rows;
}

// Throws away the order's stock rows and writes them again from the items, so that changed or
// removed items leave no old debit behind. With moveStock false only the deletion happens, which
// gives the stock back. The item cursor ends behind the last row.
void TDmOrderSale::RebuildStockDebits(bool moveStock, int firstKey)
{
    ClientDataSet* order = cdsOrderSale;
    ClientDataSet* stock = cdsProductxStock;
    ClientDataSet* items = cdsItemOrderSale;
    while (!stock->IsEmpty()) {
        stock->First();
        stock->Delete();
    }
    if (!moveStock)
        return;
    int key = firstKey;
    const auto s = [stock](const char* n) { return stock->FieldByName(QString::fromLatin1(n)); };
    for (items->First(); !items->Eof(); items->Next()) {
        if (FieldText(items->FieldByName(QStringLiteral("PRD_CONTROLSTOCK"))) != QLatin1String("S"))
            continue;
        stock->Append();
        // The key advances only for items that write a row: with firstKey 70 and the second of
        // three items not stock-controlled, the rows get 70 and 71.
        s("PRS_ID")->setAsInteger(key++);
        s("PRD_ID")->setValue(items->FieldByName(QStringLiteral("PRD_ID"))->value());
        // The quantity is negated, as stock is the sum of these rows: selling 2.000 writes -2.000.
        // CheckStockInTransaction adds up the rows of status 'A' and refuses a product whose sum
        // falls below zero.
        s("PRS_QTDE")->setAsMoney(-FieldMoney(items->FieldByName(QStringLiteral("IOS_QUANTIDY"))));
        s("PRS_STATUS")->setAsString(QStringLiteral("A"));
        s("PRS_DC")->setAsString(QStringLiteral("D"));
        s("SYS_DATE")->setValue(order->FieldByName(QStringLiteral("ODS_DATE"))->value());
        s("COP_ID")->setValue(order->FieldByName(QStringLiteral("COP_ID"))->value());
        stock->Post();
    }
}

// True when the day has at least one cash closing of a type other than the three excluded ones. An
// invalid date counts as not closed and is not sent to the database.
bool TDmOrderSale::CashDayClosed(const QDate& day)
{
    if (!day.isValid())
        return false;
    const DbResult r = Lookup(QStringLiteral("SELECT COUNT(*) FROM CLOSINGCASH WHERE CLC_TYPE NOT IN ('O', 'C', 'D') "
                                            "AND CLC_SYSDATE = :DAY"),
                             {{QStringLiteral("DAY"), day}});
    // A bare COUNT gives one row even when nothing matches, so the value is read without testing
    // for an empty result.
    return r.value(0, 0).toInt() > 0;
}

// The database server's clock, so that counters with differing clocks agree. A failed query is
// logged and gives an invalid QDateTime, on which ServerDate and ServerTime fall back to the local
// clock.
QDateTime TDmOrderSale::serverNow()
{
    try {
        const DbResult r = Lookup(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"), {});
        if (!r.isEmpty())
            return r.value(0, 0).toDateTime();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro na função DateTimeServer") + e.message());
    }
    return QDateTime();
}

QDate TDmOrderSale::ServerDate()
{
    const QDateTime now = serverNow();
    return now.isValid() ? now.date() : QDate::currentDate();
}

// Time of day as text in 24-hour form, such as "09:05:00".
QString TDmOrderSale::ServerTime()
{
    const QDateTime now = serverNow();
    return (now.isValid() ? now.time() : QTime::currentTime()).toString(QStringLiteral("HH:mm:ss"));
}

// Copies the open order into plain values for the receipt functions, so those need no dataset. An
// order must be open. The item cursor is left on the first item and the payment cursor behind the
// last row; callers that care about their position must restore it themselves.
ReceiptOrder TDmOrderSale::CurrentReceipt(int exchangeOrderId)
{
    const auto f = [this](const char* name) { return cdsOrderSale->FieldByName(QString::fromLatin1(name)); };
    ReceiptOrder r;
    r.header.title = f("TPT_DESCNF")->asString();
    r.header.date = f("ODS_DATE")->asDate();
    r.header.time = f("ODS_OPEN")->asString();
    r.header.number = f("ODS_ID")->asInteger();
    // Filled by position: the order of the fields must stay that of ReceiptCompany. The same holds
    // for the items and returned goods below with ReceiptItem, where swapping two texts or two
    // amounts would still compile.
    r.header.company = {f("COP_FANTASY")->asString(), f("COP_ADDRESS")->asString(), f("COP_NUMBER")->asString(),
                        f("COP_NEIGHBOR")->asString(), f("COP_CEP")->asString(), f("COP_TELEPHONE1")->asString(),
                        f("CITCOMPANY")->asString(), f("CITUF")->asString()};
    ClientDataSet* items = cdsItemOrderSale;
    const auto ifield = [items](const char* name) { return items->FieldByName(QString::fromLatin1(name)); };
    for (items->First(); !items->Eof(); items->Next())
        r.items.append({ifield("PRD_ID")->asInteger(), ifield("PRD_BARCODE")->asString(),
                        ifield("PRD_DESCRIPTION")->asString(), ifield("PRD_DESCRIPRED")->asString(),
                        FieldMoney(ifield("IOS_QUANTIDY")), FieldMoney(ifield("IOS_VALUEUNIT")),
                        FieldMoney(ifield("IOS_VALUETOT"))});
    items->First();
    // Returned goods are read only for a voucher number above 0. The query negates quantity, unit
    // price and total alike, so the three values arrive negative.
    if (exchangeOrderId > 0) {
        const DbResult t = Query(QStringLiteral(
                                         "SELECT PRD.PRD_ID, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, "
                                         "IOB.IOB_QUANTIDY * -1, IOB.IOB_VALUEUNIT * -1, IOB.IOB_VALUETOT * -1 "
                                         "FROM ITEMORDERBUY IOB INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOB.PRD_ID "
                                         "WHERE IOB.ODB_ID = :ODB_ID"),
                                 {{QStringLiteral("ODB_ID"), exchangeOrderId}});
        for (int i = 0; i < t.rowCount(); ++i)
            r.returnedGoods.append({t.value(i, 0).toInt(), t.value(i, 1).toString(), t.value(i, 2).toString(),
                                    t.value(i, 3).toString(), VariantMoney(t.value(i, 4)), VariantMoney(t.value(i, 5)),
                                    VariantMoney(t.value(i, 6))});
    }
    r.orderPayment = f("PAY_DESCRIPTION")->asString();
    ClientDataSet* pays = cdsOrderSalexPayment;
    for (pays->First(); !pays->Eof(); pays->Next())
        r.payments.append({pays->FieldByName(QStringLiteral("PAY_DESCRIPTION"))->asString(),
                           FieldMoney(pays->FieldByName(QStringLiteral("OSP_VALUEBUY")))});
    r.quantity = FieldMoney(f("ODS_QUANTIDY"));
    r.productsTotal = FieldMoney(f("ODS_VALUETOTUNIT"));
    r.discount = FieldMoney(f("ODS_VALUEDISCOUNT"));
    r.exchangeValue = FieldMoney(f("ODB_VALUETOTGERAL"));
    r.total = FieldMoney(f("ODS_VALUETOTGERAL"));
    r.change = FieldMoney(f("ODS_VLRTROCO"));
    // A NULL note stays nullopt, which keeps it distinct from an empty one. The bytes are decoded
    // here as UTF-8.
    if (!f("ODS_OBS")->isNull())
        r.observation = QString::fromUtf8(f("ODS_OBS")->asBytes());
    r.salesmanId = f("SLM_ID")->asInteger();
    r.salesmanName = f("SLM_NAME")->asString();
    r.customerId = f("PEO_ID")->asInteger();
    r.customerName = f("PEO_NAME")->asString();
    r.customerDocument = f("PEO_DOC")->asString();
    return r;
}

// Collects the settings and the order and hands them to the free function of the same name. The
// leading :: is needed, since the member would otherwise hide it.
QStringList& TDmOrderSale::PrintReceiptItems(QStringList& lines, const QString& cancelMark, int exchangeOrderId)
{
    // PRODUTOECF is asked for the order's company, the other two without naming one. The values go
    // by position into ReceiptSettings.
    const ReceiptSettings settings{Parameter(QStringLiteral("PRINTEAN")),
                                   Parameter(QStringLiteral("PRODUTOECF"),
                                             cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger()),
                                   Parameter(QStringLiteral("PEOPLEPRESALE"))};
    return ::PrintReceiptItems(lines, CurrentReceipt(exchangeOrderId), settings, cancelMark);
}

// Kind "T" prints the header of the voucher on the current row of cdsPrintTrade, which must be
// open; another kind prints the header of the open order.
QStringList& TDmOrderSale::PrintReceiptHeader(QStringList& lines, const QString& kind)
{
    if (kind != QLatin1String("T"))
        return ::PrintReceiptHeader(lines, CurrentReceipt(0).header);
    const auto t = [this](const char* name) { return cdsPrintTrade->FieldByName(QString::fromLatin1(name)); };
    ReceiptHeader h;
    h.title = QStringLiteral("TROCA DE MERCADORIA");
    h.date = t("SYS_DATE")->asDate();
    // The voucher query has no time column, so the time is taken from the open order; with none
    // open it stays empty and the date line leaves it out.
    h.time = cdsOrderSale->Active() && !cdsOrderSale->IsEmpty()
                 ? cdsOrderSale->FieldByName(QStringLiteral("ODS_OPEN"))->asString()
                 : QString();
    h.number = t("ODB_ID")->asInteger();
    h.company = {t("COP_FANTASY")->asString(), t("COP_ADDRESS")->asString(), t("COP_NUMBER")->asString(),
                 t("COP_NEIGHBOR")->asString(), t("COP_CEP")->asString(), t("COP_TELEPHONE1")->asString(),
                 t("CITCOMPANY")->asString(), t("CITUF")->asString()};
    return ::PrintReceiptHeader(lines, h);
}

// Only the pre-sale's default customer is looked up here; the two item layout settings are passed
// empty. CurrentReceipt gets 0, so no returned goods are read for the footer.
QStringList& TDmOrderSale::PrintReceiptFooter(QStringList& lines)
{
    return ::PrintReceiptFooter(lines, CurrentReceipt(0), {QString(), QString(), Parameter(QStringLiteral("PEOPLEPRESALE"))});
}
