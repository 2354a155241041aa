/*
 * Keeps the data sets behind the receivables windows on the session's connection: a search list,
 * one title opened for editing with its cash, order, invoice and link details, a company, and the
 * invoices of an order. The constructor wires them all, so each later call only sets parameters
 * and reopens a set. The usual path is OpenSearch, then CurrentSearchRow or SearchRows, which copy
 * the list into plain ReceivableRow values, then OpenTitle, which reads the title afresh from its
 * table. Edits made in the title set stay in memory until ApplyTitle sends them; a refusal cancels
 * them and leaves its message in m_applyError.
 */
#include "finance/TDmAccReceivable.h"

#include "core/base/DayLog.h"
#include "core/query/NamedQuery.h"
#include "core/session/Session.h"
#include "platform/dataset/DisplayFormat.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The rows of one title: a pair of parameters at -1 means "any"; a counter sale's
// inactive rows stay out when the sale is asked for.
const char* const kTitleSql =
    "SELECT ACR.ACR_ID, ACR.ACR_GROUPED, ACR.COP_ID, ACR.PEO_ID, ACR.PAY_ID, ACR.TPT_ID, ACR.ODS_ID, ACR.DVS_ID, "
    "ACR.POS_ID, ACR.PST_ID, ACR.PSP_ID, ACR.SLM_ID, ACR.USU_ID, ACR.BAN_ID, ACR.ACR_SYSDATE, ACR.ACR_DATEVENCTO, "
    "ACR.ACR_DATEPAYMENT, ACR.ACR_DATEREDUCTION, ACR.ACR_NUMBERPARC, ACR.ACR_VALUE, ACR.ACR_VALUEDOWNLOADED, "
    "ACR.ACR_VALUEJURO, ACR.ACR_VALUEMULTA, ACR.ACR_VALUEACRESCIMO, ACR.ACR_VALUEDISCOUNT, ACR.ACR_NOTE, "
    "ACR.ACR_STATUS, ACR.ACR_ID_LINK, ACR.ACR_PRINTBILLET, ACR.ACR_LINDIGIT, ACR.ACR_REENVIO, ACR.ACR_REMDESCTO, "
    "ACR.ACR_REMESSA, PEO.PEO_NAME, TPT.TPT_DESCRIPTION "
    "FROM ACCOUNTRECEIVABLE ACR "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
    "LEFT JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACR.TPT_ID "
    "WHERE (ACR.ODS_ID = :ODS_ID OR :ODS_ID = -1) AND (ACR.DVS_ID = :DVS_ID OR :DVS_ID = -1) "
    "AND ((ACR.POS_ID = :POS_ID AND ACR.ACR_STATUS <> 'I') OR :POS_ID = -1) AND ACR.ACR_NUMBERPARC = :ACR_NUMBERPARC "
    "ORDER BY ACR.ACR_ID";

// Nested under the title set through ACR_ID, so it follows the current title row; the order by
// CLC_ID keeps the entries in key order.
const char* const kClosingCashSql =
    "SELECT CLC.CLC_ID, CLC.ACR_ID, CLC.CLC_SYSDATE, CLC.CLC_TYPE, CLC.CLC_VALUE, CLC.USU_ID, CLC.PST_ID "
    "FROM CLOSINGCASH CLC WHERE CLC.ACR_ID = :ACR_ID ORDER BY CLC.CLC_ID";
const char* const kOrderSql = "SELECT ODS.ODS_ID, ODS.ODS_STATUS, ODS.COP_ID FROM ORDERSALE ODS WHERE ODS.ODS_ID = :ODS_ID";
const char* const kInvoiceSql = "SELECT DVS.DVS_ID, DVS.DVS_STATUS, DVS.COP_ID FROM DRIVESALE DVS WHERE DVS.DVS_ID = :DVS_ID";
const char* const kLinkSql =
    "SELECT LNK.ACR_ID, LNK.ACR_NUMBERPARC, LNK.ACR_GROUPED, LNK.ACR_STATUS FROM ACCOUNTRECEIVABLE LNK "
    "WHERE LNK.ACR_ID = :ACR_ID AND LNK.ACR_NUMBERPARC = :ACR_NUMBERPARC";

// The inner join means a company whose CIT_ID matches no city gives no row at all, not a row with
// blank city fields.
const char* const kCompanySql =
    "SELECT COP.*, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE FROM COMPANY COP "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :COP_ID";

// A null DVS_ID asks for every invoice of the order, unlike the title query, where -1 does that.
// The cast gives the parameter a type, which a bare parameter compared with IS NULL lacks. The
// company is tested on the order, not on the invoice, and an invoice without a matching payment
// form drops out through the inner join.
const char* const kOrderInvoicesSql =
    "SELECT OXD.ODS_ID, OXD.DVS_ID, DVS.DVS_NUMBER, DVS.DVS_DATE, DVS.DVS_DATEDELIVERY, DVS.DVS_VALUETOTGERAL, "
    "PAY.PAY_DESCRIPTION FROM ORDERXDRIVESALE OXD "
    "INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = OXD.ODS_ID "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = OXD.DVS_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID "
    "WHERE OXD.ODS_ID = :ODS_ID AND (OXD.DVS_ID = :DVS_ID OR CAST(:DVS_ID AS INTEGER) IS NULL) AND ODS.COP_ID = :COP_ID "
    "ORDER BY DVS.DVS_DATE";

const char* const kMoneyFields[] = {"ACR_VALUE", "ACR_VALUEDOWNLOADED", "ACR_VALUEJURO", "ACR_VALUEMULTA",
                                    "ACR_VALUEACRESCIMO", "ACR_VALUEDISCOUNT"};

// A negative total reads "0,00".
QString totalText(const DataField& f)
{
    // A null total stays blank, so that it can be told apart from a real zero.
    if (f.isNull())
        return QString();
    // Only the shown text is raised to zero: a total of -3.00 displays as "0,00" while the field
    // still holds -3.00 for any code that reads it.
    const Money v = f.asMoney();
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v.isNegative() ? Money() : v);
}

// The four readers below accept a missing field as well as a null one, because the search text
// comes from the caller and need not select every column. The price is that a misspelt column name
// reads silently as zero or empty.
Money money(const ClientDataSet& set, const char* name)
{
    const DataField* f = set.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asMoney() : Money();
}

int integer(const ClientDataSet& set, const char* name)
{
    const DataField* f = set.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}

// Trimmed, so padded codes compare equal to their literals and a field of blanks counts as empty.
QString text(const ClientDataSet& set, const char* name)
{
    const DataField* f = set.FindField(QString::fromLatin1(name));
    return f ? f->asString().trimmed() : QString();
}

QDate date(const ClientDataSet& set, const char* name)
{
    const DataField* f = set.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asDate() : QDate();
}

} // namespace

// One instance for the whole application, made at the first call with the connection the session
// has at that moment. The application object owns it; the QPointer turns null when it is
// destroyed, so a later call builds a new one instead of returning a dangling reference.
TDmAccReceivable& DmAccReceivable()
{
    static QPointer<TDmAccReceivable> instance;
    if (!instance)
        instance = new TDmAccReceivable(CurrentSession().connection(), QCoreApplication::instance());
    return *instance;
}

TDmAccReceivable::TDmAccReceivable(DbConnection& connection, QObject* parent) : QObject(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("DmAccReceivable"));
    // Builds one query, provider and client set in that order, each feeding the next, and hands
    // them back through the reference parameters. All three are children of this object, which
    // frees them. The object names are a prefix plus the base: "Company" gives sqqCompany,
    // dspCompany and cdsCompany.
    const auto chain = [this](const char* base, SqlQuery*& query, SqlProvider*& provider, ClientDataSet*& set,
                              const QString& sql) {
        const QString name = QString::fromLatin1(base);
        query = new SqlQuery(this);
        query->setObjectName(QStringLiteral("sqq") + name);
        query->SetConnection(&m_connection);
        query->SetSQL(sql);
        provider = new SqlProvider(this);
        provider->setObjectName(QStringLiteral("dsp") + name);
        provider->SetDataSet(query);
        set = new ClientDataSet(this);
        set->setObjectName(QStringLiteral("cds") + name);
        set->SetProvider(provider);
    };
    chain("SearchAccReceivable", sqqSearchAccReceivable, dspSearchAccReceivable, cdsSearchAccReceivable, QString());
    // The search set is read and marked, never applied: nothing is looked up in the
    // system tables for it.
    dspSearchAccReceivable->SetFetchMetadata(false);
    chain("AccountReceivable", sqqAccountReceivable, dspAccountReceivable, cdsAccountReceivable,
          QString::fromLatin1(kTitleSql));
    SkipUnchangedRecords(dspAccountReceivable);
    // A reversal deletes partial rows whose nested order and invoice stay: deletes
    // never cascade into the details.
    cdsAccountReceivable->SetCascadeDeletes(false);
    cdsAccountReceivable->SetCascadeUpdates(true);
    cdsAccountReceivable->SetUpdateTable(QStringLiteral("ACCOUNTRECEIVABLE"));
    const auto same = [](const char* f) { return qMakePair(QString::fromLatin1(f), QString::fromLatin1(f)); };
    // The details attach to cdsAccountReceivable, so these calls must come after the chain that
    // creates it.
    cdsClosingCash = detail("cdsClosingCash", QString::fromLatin1(kClosingCashSql), {same("ACR_ID")});
    cdsOrderSale = detail("cdsOrderSale", QString::fromLatin1(kOrderSql), {same("ODS_ID")});
    cdsDriveSale = detail("cdsDriveSale", QString::fromLatin1(kInvoiceSql), {same("DVS_ID")});
    cdsAccountLink = detail("cdsAccountLink", QString::fromLatin1(kLinkSql), {same("ACR_ID"), same("ACR_NUMBERPARC")});
    // Keeps the message of the refused record for ApplyTitle, which clears it before each attempt,
    // and stops the apply there.
    cdsAccountReceivable->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        m_applyError = e.message;
        return ReconcileAction::Abort;
    });

    chain("Company", sqqCompany, dspCompany, cdsCompany, QString::fromLatin1(kCompanySql));
    chain("OrderXDriveSale", sqqOrderXDriveSale, dspOrderXDriveSale, cdsOrderXDriveSale,
          QString::fromLatin1(kOrderInvoicesSql));

    // These three sets get no provider or command text here, so they have nothing to load from
    // until their user gives them fields or data.
    cdsDuplicate = new ClientDataSet(this);
    cdsDuplicate->setObjectName(QStringLiteral("cdsDuplicate"));
    cdsItemDuplicate = new ClientDataSet(this);
    cdsItemDuplicate->setObjectName(QStringLiteral("cdsItemDuplicate"));
    cdsBillet = new ClientDataSet(this);
    cdsBillet->setObjectName(QStringLiteral("cdsBillet"));

    declareMoneyFields(cdsSearchAccReceivable);
    declareMoneyFields(cdsAccountReceivable);
    // In the search set TOTAL is a column the search text must supply; in the title set below it
    // is calculated from the row. Both share the same display rule.
    cdsSearchAccReceivable->DeclareField(QStringLiteral("TOTAL"))->setOnGetText(totalText);
    cdsAccountReceivable->AddCalculatedField(QStringLiteral("TOTAL"), FieldType::Money)->setOnGetText(totalText);
    // Open balance of the title. With value 100.00, downloaded 40.00, fine 2.00, interest 1.00, no
    // addition and discount 5.00, TOTAL is 58.00. Null amounts count as zero through money(). The
    // field list names the inputs of the formula, so an amount added to the formula belongs in the
    // list too.
    cdsAccountReceivable->SetOnCalcFields(
        [](ClientDataSet& d) {
            d.FieldByName(QStringLiteral("TOTAL"))
                ->setAsMoney(money(d, "ACR_VALUE") - money(d, "ACR_VALUEDOWNLOADED") + money(d, "ACR_VALUEMULTA")
                             + money(d, "ACR_VALUEJURO") + money(d, "ACR_VALUEACRESCIMO") - money(d, "ACR_VALUEDISCOUNT"));
        },
        {QStringLiteral("ACR_VALUE"), QStringLiteral("ACR_VALUEDOWNLOADED"), QStringLiteral("ACR_VALUEMULTA"),
         QStringLiteral("ACR_VALUEJURO"), QStringLiteral("ACR_VALUEACRESCIMO"), QStringLiteral("ACR_VALUEDISCOUNT")});
}

TDmAccReceivable::~TDmAccReceivable() = default;

// A detail has no provider of its own: it carries its SQL and the field pairs that tie it to the
// title set. The pair names must match both a title column and a parameter in that SQL.
ClientDataSet* TDmAccReceivable::detail(const char* name, const QString& sql, const ClientDataSet::MasterLink& link)
{
    auto* set = new ClientDataSet(this);
    set->setObjectName(QString::fromLatin1(name));
    set->SetCommandText(sql);
    set->SetMasterLink(cdsAccountReceivable, link);
    return set;
}

void TDmAccReceivable::declareMoneyFields(ClientDataSet* set)
{
    for (const char* n : kMoneyFields)
        set->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
}

void TDmAccReceivable::OpenSearch(const QString& sql, const QVariantMap& params)
{
    ReopenSearchSet(*cdsSearchAccReceivable, sql, params);
}

// Takes the set as an argument and touches no member, so other search sets can be reopened in the
// same way. The sort, text and parameters of the previous search are all dropped before the new
// ones go in.
void ReopenSearchSet(ClientDataSet& s, const QString& sql, const QVariantMap& params)
{
    s.Close();
    // The index exists only if the former result was sorted with it, hence the test before
    // deleting.
    if (s.IndexNames().contains(QStringLiteral("Desc")))
        s.DeleteIndex(QStringLiteral("Desc"));
    s.SetIndexFieldNames(QString());
    s.SetIndexName(QString());
    s.SetCommandText(sql);
    // Searches differ in their parameters, so old ones are cleared; otherwise a value from the
    // last search would remain beside the new text.
    s.ClearParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        s.SetParam(it.key(), it.value());
    s.Open();
}

// Returns a default row when the set is closed or empty, so callers should test the id before
// using it.
ReceivableRow TDmAccReceivable::CurrentSearchRow() const
{
    ReceivableRow r;
    const ClientDataSet& s = *cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return r;
    // The id, company and customer are read under the aliases IDACR, TITLE_COP_ID and
    // TITLE_PEO_ID; a search text without them yields zeros here.
    r.id = integer(s, "IDACR");
    r.grouped = integer(s, "ACR_GROUPED");
    r.link = integer(s, "ACR_ID_LINK");
    r.orderId = integer(s, "ODS_ID");
    r.invoiceId = integer(s, "DVS_ID");
    r.saleId = integer(s, "POS_ID");
    r.terminalId = integer(s, "PST_ID");
    r.companyId = integer(s, "TITLE_COP_ID");
    r.customerId = integer(s, "TITLE_PEO_ID");
    r.paymentId = integer(s, "PAY_ID");
    r.instalment = text(s, "ACR_NUMBERPARC");
    r.status = text(s, "ACR_STATUS");
    // The note is taken as stored, without the trimming that text() applies to the codes.
    r.note = s.FieldByName(QStringLiteral("ACR_NOTE"))->asString();
    // The two payment flags use different spellings of yes: "S" for the card and "SIM" for the
    // billet.
    r.card = text(s, "PAY_CREDITDEBIT") == QLatin1String("S");
    r.billet = text(s, "PAY_GERBILLET") == QLatin1String("SIM");
    // Whatever non-blank text stands in X marks the row.
    r.marked = !text(s, "X").isEmpty();
    r.value = money(s, "ACR_VALUE");
    r.received = money(s, "ACR_VALUEDOWNLOADED");
    r.interest = money(s, "ACR_VALUEJURO");
    r.total = money(s, "TOTAL");
    r.entryDate = date(s, "ACR_SYSDATE");
    r.dueDate = date(s, "ACR_DATEVENCTO");
    r.paymentDate = date(s, "ACR_DATEPAYMENT");
    return r;
}

// Although const, this moves the cursor of the shared search set through every row, since
// CurrentSearchRow reads only the current one. The bookmark taken first puts the user back on the
// same row afterwards.
QList<ReceivableRow> TDmAccReceivable::SearchRows() const
{
    QList<ReceivableRow> rows;
    ClientDataSet& s = *cdsSearchAccReceivable;
    if (!s.Active())
        return rows;
    const ClientDataSet::Bookmark here = s.GetBookmark();
    rows.reserve(s.RecordCount());
    for (s.First(); !s.Eof(); s.Next())
        rows.append(CurrentSearchRow());
    // An empty set may give no usable bookmark, so it is checked before the jump.
    if (here && s.BookmarkValid(here))
        s.GotoBookmark(here);
    return rows;
}

// The first document found decides, in the order sale order, invoice, counter sale. A row with
// order 12 and invoice 7 is opened by order 12 alone, the invoice being passed as -1.
void TDmAccReceivable::OpenTitle(const ReceivableRow& row)
{
    if (row.orderId > 0)
        OpenTitle(row.orderId, -1, -1, row.instalment);
    else if (row.invoiceId > 0)
        OpenTitle(-1, row.invoiceId, -1, row.instalment);
    else if (row.saleId > 0)
        OpenTitle(-1, -1, row.saleId, row.instalment);
    else
        OpenTitle(-1, -1, -1, row.instalment);
}

// The ids narrow the query only when they are not -1, but the instalment is always compared, so
// its text must equal the stored one. The parameters are set while the set is closed and take
// effect at Open.
void TDmAccReceivable::OpenTitle(int orderId, int invoiceId, int saleId, const QString& instalment)
{
    ClientDataSet& t = *cdsAccountReceivable;
    t.Close();
    t.SetParam(QStringLiteral("ODS_ID"), orderId);
    t.SetParam(QStringLiteral("DVS_ID"), invoiceId);
    t.SetParam(QStringLiteral("POS_ID"), saleId);
    t.SetParam(QStringLiteral("ACR_NUMBERPARC"), instalment);
    t.Open();
}

void TDmAccReceivable::OpenCompany(int companyId)
{
    cdsCompany->Close();
    cdsCompany->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsCompany->Open();
}

void TDmAccReceivable::OpenOrderInvoices(int orderId, int invoiceId, int companyId)
{
    cdsOrderXDriveSale->Close();
    cdsOrderXDriveSale->SetParam(QStringLiteral("ODS_ID"), orderId);
    // Zero or a negative id becomes a null parameter, which the query reads as all invoices of the
    // order.
    cdsOrderXDriveSale->SetParam(QStringLiteral("DVS_ID"), invoiceId > 0 ? QVariant(invoiceId) : QVariant());
    cdsOrderXDriveSale->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsOrderXDriveSale->Open();
}

// Returns true when every pending change was accepted. On false the edits are gone from the set,
// so a caller that wants to try again must enter them anew.
bool TDmAccReceivable::ApplyTitle()
{
    m_applyError.clear();
    // The argument is the number of errors tolerated; zero means a single refused record fails the
    // whole apply.
    const int errors = cdsAccountReceivable->ApplyUpdates(0);
    if (errors == 0)
        return true;
    // Falls back to the count when the reconcile handler left no text, so a failure never ends
    // with an empty message.
    if (m_applyError.isEmpty())
        m_applyError = QStringLiteral("%1 registro(s) recusado(s)").arg(errors);
    // Without this the refused changes would stay pending and be sent again with the next apply.
    cdsAccountReceivable->CancelUpdates();
    return false;
}
