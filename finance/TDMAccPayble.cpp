/*
 * Enters, changes, deletes and searches accounts payable. Saving runs CheckPayable, which looks up
 * each code through ValidatePayableField, then writes the row and, for a new title whose payment
 * form has several instalments, hands it to GenerateInstallments. Searching builds one statement
 * from the filter and opens it in cdsSearchAccPayable. It also leaves m_mode and m_listed behind,
 * and RowAmount depends on that mode and on the dataset's current row, so its answer belongs to
 * the last successful search.
 */
#include "finance/TDMAccPayble.h"

#include "finance/PayableInstalments.h"
#include "finance/TDmAccReceivable.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTransaction.h"

namespace finance {

namespace {

// The statement ends inside its WHERE clause so that Search can append conditions with AND. The
// inner joins drop a title without a matching company, supplier or user, while the left joins keep
// titles that have no purchase document. The payment form is the first one set among the title,
// its invoice and its order. TOTAL is what is still owed: value 100.00, received 30.00, addition
// 5.00 and discount 10.00 give 65.00.
const char* const kSearchSelect =
    "SELECT CAST(' ' AS CHAR(1)) AS X, ACP.ACP_ID, ACP.COP_ID, ACP.ACP_DATEEMITION, ACP.SYS_DATE, ACP.ACP_DATEPAYMENT, "
    "ACP.ACP_VALUE, SUP.SUP_ID, SUP.SUP_NAME, SUP.SUP_FANTASY, DVB.DVB_ID, DVB.DVB_NUMBER, DVB.DVB_DATE, "
    "ACP.ACP_NUMBERPARC, ACP.ACP_VALUEDOWNLOADED, USU.USU_LOGIN, ACP.ACP_STATUS, ACP.ACP_DATEVENCTO, "
    "COP.COP_NAME, PAY.PAY_GERBILLET, PAY.PAY_ID, PAY.PAY_DESCRIPTION, ACP.ACP_VALUEACRESC, ACP.ACP_ID_LINK, "
    "ACP.ACP_NOTE, ACP.ACP_VALUEDISCOUNT, ODB.ODB_ID, ODB.ODB_NUMBER, ACP.ACP_NUMBERTIT, "
    "CAST(CASE WHEN ACP.ACP_TYPEDOC = 'C' THEN 'Cheque' ELSE 'Doc' END AS VARCHAR(6)) AS ACP_TYPEDOC, "
    "ACP.ACP_DATEREDUCTION, "
    "CAST(COALESCE(ACP.ACP_VALUE, 0) - COALESCE(ACP.ACP_VALUEDOWNLOADED, 0) + COALESCE(ACP.ACP_VALUEACRESC, 0) "
    "- COALESCE(ACP.ACP_VALUEDISCOUNT, 0) AS NUMERIC(15,2)) AS TOTAL "
    "FROM ACCOUNTPAYABLE ACP "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ACP.COP_ID "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ACP.SUP_ID "
    "INNER JOIN USERS USU ON USU.USU_ID = ACP.USU_ID "
    "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = ACP.DVB_ID "
    "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = ACP.ODB_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACP.PAY_ID, DVB.PAY_ID, ODB.PAY_ID) "
    "WHERE ACP.ACP_STATUS <> 'I' AND ACP.COP_ID = :COP";

// Binds an id of 0 or less as NULL, so an optional reference left blank is stored as absent and
// not as 0.
QVariant key(int id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// An invalid date becomes NULL. The save statements rely on this, because they test the payment
// date for NULL to tell a paid title from an open one.
QVariant date(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant amount(Money m)
{
    return QVariant::fromValue(m);
}

} // namespace

// Suggests the first due date from the payment form's terms. For an emission of 10 March with 3
// instalments 30 days apart, the result is 9 April when the parameter is set and 10 March when it
// is not. With a single instalment the parameter plays no part and the days are added in either
// case.
QDate SuggestPayableDue(const QDate& emission, const QDate& today, int instalments, int daysBetween, bool firstPayParameter)
{
    // No instalments at all is the one case that ignores the emission date.
    if (instalments == 0)
        return today;
    if (instalments == 1)
        return emission.addDays(daysBetween);
    // Without an interval of at least one day there is nothing to add, so the parameter is not
    // consulted.
    if (daysBetween < 1)
        return emission;
    return firstPayParameter ? emission.addDays(daysBetween) : emission;
}

} // namespace finance

using namespace finance;

// Chains the search objects: the query reads from the connection, the provider reads the query and
// the client dataset reads the provider. All three have this object as their Qt parent, which
// deletes them. The connection is held by reference and must outlive the module.
TDMAccPayble::TDMAccPayble(DbConnection& db, int userId, QObject* parent) : QObject(parent), m_db(db), m_userId(userId)
{
    setObjectName(QStringLiteral("DMAccPayble"));
    auto* query = new SqlQuery(this);
    query->setObjectName(QStringLiteral("sqqSearchAccPayable"));
    query->SetConnection(&m_db);
    auto* provider = new SqlProvider(this);
    provider->setObjectName(QStringLiteral("dspSearchAccPayable"));
    provider->SetDataSet(query);
    // Read and marked, never applied.
    provider->SetFetchMetadata(false);
    cdsSearchAccPayable = new ClientDataSet(this);
    cdsSearchAccPayable->setObjectName(QStringLiteral("cdsSearchAccPayable"));
    cdsSearchAccPayable->SetProvider(provider);
    // The money columns get their display format once, here, before a search has opened the set.
    for (const char* name : {"ACP_VALUE", "ACP_VALUEDOWNLOADED", "ACP_VALUEACRESC", "ACP_VALUEDISCOUNT", "TOTAL"})
        cdsSearchAccPayable->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.00"));
}

TDMAccPayble::~TDMAccPayble() = default;

// Returns the description of a code, or an empty text when the code is not acceptable.
// CheckPayable relies on that empty text as its "invalid" answer. Operation type, supplier, cost
// centre and bank account must also have status 'A', so an existing but inactive record counts as
// not found; company and payment form carry no such condition.
QString TDMAccPayble::ValidatePayableField(PayableField field, int code)
{
    if (code <= 0)
        return QString();
    // Table, column and condition come from the literals below, and only the code varies with the
    // input. The result is trimmed, so a description made of blanks counts as empty.
    const auto describe = [&](const char* table, const char* column, const char* keyColumn, const char* extra = "") {
        return Description(m_db, QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(keyColumn),
                           code, QString::fromLatin1(extra))
            .trimmed();
    };
    switch (field) {
    case PayableField::Company:
        return describe("COMPANY", "COP_NAME", "COP_ID");
    case PayableField::OperationType:
        return describe("TYPEOPERATION", "TPT_DESCNF", "TPT_ID", " AND TPT_STATUS = 'A'");
    case PayableField::Supplier:
        return describe("SUPPLIER", "SUP_NAME", "SUP_ID", " AND SUP_STATUS = 'A'");
    case PayableField::Payment:
        return describe("PAYMENT", "PAY_DESCRIPTION", "PAY_ID");
    case PayableField::CostCentre:
        return describe("OPERATIONCOSTCENTER", "OCC_DESCRIPTION", "OCC_ID", " AND OCC_STATUS = 'A'");
    case PayableField::BankAccount:
        return describe("BANK", "BAN_AGEN || '-' || BAN_ACCOUNT", "BAN_ID", " AND BAN_STATUS = 'A'");
    }
    // Reached only by a value outside the enum cases, which is then answered as an unknown code.
    return QString();
}

// An id of 0 or less, or a form that does not exist, gives back a default PaymentTerms. The caller
// gets no error and cannot tell the two apart.
TDMAccPayble::PaymentTerms TDMAccPayble::PaymentFormTerms(int paymentId)
{
    PaymentTerms t;
    if (paymentId <= 0)
        return t;
    const DbResult r = m_db.query(QStringLiteral("SELECT PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET FROM PAYMENT "
                                                 "WHERE PAY_ID = :ID"),
                                  {{QStringLiteral("ID"), paymentId}});
    if (r.isEmpty())
        return t;
    t.description = r.value(0, 0).toString().trimmed();
    t.instalments = r.value(0, 1).toInt();
    t.daysBetween = r.value(0, 2).toInt();
    return t;
}

// Stops at the first problem and names the column whose control should take the focus. For each
// code, "missing" is tested before "invalid", so a blank field is refused without a query. The
// payment form is not among the checks: SavePayable stores NULL when none is given.
Outcome TDMAccPayble::CheckPayable(const PayableEntry& e)
{
    // The messages hold accented UTF-8 text, hence fromUtf8; the field names are plain ASCII.
    const auto refuse = [](const char* field, const char* message) {
        return Outcome::Refusal(QString::fromLatin1(field), QString::fromUtf8(message));
    };
    if (e.companyId <= 0)
        return refuse("COP_ID", "O Campo Empresa deve ser preenchido!");
    if (ValidatePayableField(PayableField::Company, e.companyId).isEmpty())
        return refuse("COP_ID", "O campo Empresa é inválido!");
    if (e.operationType <= 0)
        return refuse("TPT_ID", "O Campo Tipo de Operação deve ser preenchido!");
    if (ValidatePayableField(PayableField::OperationType, e.operationType).isEmpty())
        return refuse("TPT_ID", "O Campo Tipo de Operação é invalido!");
    if (e.supplierId <= 0)
        return refuse("SUP_ID", "O Campo fornecedor deve ser preenchido!");
    if (ValidatePayableField(PayableField::Supplier, e.supplierId).isEmpty())
        return refuse("SUP_ID", "O campo Fornecedor é inválido");
    if (e.costCentre <= 0)
        return refuse("OCC_ID", "O Campo Centro de Custo deve ser preenchido!");
    if (ValidatePayableField(PayableField::CostCentre, e.costCentre).isEmpty())
        return refuse("OCC_ID", "O campo Centro é inválido");
    if (!e.emission.isValid())
        return refuse("ACP_DATEEMITION", "O Campo Data da Emissão deve ser preenchido!");
    if (!e.due.isValid())
        return refuse("ACP_DATEVENCTO", "O Campo Data de Vencto deve ser preenchido!");
    if (e.value.isZero())
        return refuse("ACP_VALUE", "O Campo Valor do Titulo deve ser preenchido!");
    // Bank account and cheque number are demanded only for document kind 'C'. Other kinds pass
    // without them, and a bank account left blank is stored as NULL.
    if (e.documentKind == QLatin1Char('C')) {
        if (e.bankAccount <= 0)
            return refuse("BAN_ID", "O Campo Conta Bancária deve ser preenchido!");
        if (ValidatePayableField(PayableField::BankAccount, e.bankAccount).isEmpty())
            return refuse("BAN_ID", "Conta Bancária invalida!");
        if (e.chequeNumber.trimmed().isEmpty())
            return refuse("ACP_NUMBERCHEQ", "O Campo Nro do Cheque deve ser preenchido!");
    }
    return Outcome::Success();
}

// An id of 0 or less means a new title; otherwise the existing row is updated. The entry is also
// an output: on success it carries the new id and the title number and instalment filled in by
// default, so the caller must not treat it as unchanged.
Outcome TDMAccPayble::SavePayable(PayableEntry& e)
{
    if (const Outcome checked = CheckPayable(e); !checked.ok())
        return checked;
    const bool inserting = e.id <= 0;
    bool splits = false;
    if (inserting) {
        // The split is checked before anything is written: the terms are the payment
        // form's own, whether or not the form was confirmed on the screen.
        const DbResult terms = m_db.query(QStringLiteral("SELECT PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS FROM PAYMENT "
                                                         "WHERE PAY_ID = :ID"),
                                          {{QStringLiteral("ID"), e.paymentId}});
        InstalmentTerms t;
        if (!terms.isEmpty()) {
            t.count = terms.value(0, 0).toInt();
            t.daysBetween = terms.value(0, 1).toInt();
            t.interestPercent = Money::fromInt(terms.value(0, 2).toInt());
        }
        // Only a form with more than one instalment splits the title. With a count of 0 or 1 the
        // row is stored as it stands.
        splits = t.count > 1;
        if (splits) {
            // A trial run: the plan is computed only to see whether it is accepted, and its
            // figures are not kept. Refusing here, before an id is drawn, leaves the database
            // untouched.
            const auto plan = PlanPayableInstalments(e.value, e.due, QDate::currentDate(), t);
            if (!plan.ok())
                return plan;
        }
    } else if (const DbResult now = m_db.query(QStringLiteral("SELECT ACP_STATUS, ACP_DATEPAYMENT FROM ACCOUNTPAYABLE "
                                                                "WHERE ACP_ID = :ID"),
                                                 {{QStringLiteral("ID"), e.id}});
               now.isEmpty() || now.value(0, 0).toString() != QLatin1String("O") || !now.value(0, 1).isNull()) {
        // One refusal covers three cases: the row no longer exists, its status is not 'O', or it
        // already has a payment date.
        return Outcome::Refusal(QString(), QStringLiteral("Somente um título em aberto e não pago pode ser alterado!"));
    }

    // Starts as true because an update draws no number and must get past the failure test below.
    bool ok = true;
    if (inserting)
        e.id = NextSequence(m_db, QStringLiteral("ACP_ID"), &ok);
    if (!ok)
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), QStringLiteral("ACP_ID"));
    // A title entered without a number takes its own id as the number, which is why this waits
    // until the id is known.
    if (e.titleNumber.trimmed().isEmpty())
        e.titleNumber = QString::number(e.id);
    if (e.instalment <= 0)
        e.instalment = 1;
    // One map serves both statements, so their placeholders must keep the same names. The helpers
    // turn blank ids and invalid dates into NULL, and title number, cheque number and barcode are
    // cut to 15, 15 and 100 characters. An entry without a user is stored under the module's own.
    const QVariantMap p{
        {QStringLiteral("ID"), e.id},
        {QStringLiteral("COP"), e.companyId},
        {QStringLiteral("TPT"), key(e.operationType)},
        {QStringLiteral("SUP"), e.supplierId},
        {QStringLiteral("EMI"), date(e.emission)},
        {QStringLiteral("DUE"), date(e.due)},
        {QStringLiteral("PAID"), date(e.paid)},
        {QStringLiteral("VAL"), amount(e.value)},
        {QStringLiteral("ACR"), amount(e.addition)},
        {QStringLiteral("DIS"), amount(e.discount)},
        {QStringLiteral("PAY"), key(e.paymentId)},
        {QStringLiteral("USU"), e.userId > 0 ? e.userId : m_userId},
        {QStringLiteral("NOTE"), e.note},
        {QStringLiteral("TIT"), e.titleNumber.trimmed().left(15)},
        {QStringLiteral("PARC"), e.instalment},
        {QStringLiteral("DOC"), QString(e.documentKind)},
        {QStringLiteral("OCC"), key(e.costCentre)},
        {QStringLiteral("BAR"), e.barcode.trimmed().left(100)},
        {QStringLiteral("BAN"), key(e.bankAccount)},
        {QStringLiteral("CHQ"), e.chequeNumber.trimmed().left(15)},
        // A parameter is bound once for each place it stands in.
        {QStringLiteral("PAID2"), date(e.paid)},
        {QStringLiteral("PAID3"), date(e.paid)},
        {QStringLiteral("VAL2"), amount(e.value)},
    };
    try {
        DbTransaction tx = m_db.begin();
        // Both statements derive the settlement columns from the payment date. When one is given,
        // the reduction date becomes the server's current day and the received amount becomes the
        // title's value. When none is given, the reduction date is NULL, and the received amount
        // is NULL on insert and 0 on update. The CAST gives the parameter a type, so that it can
        // be tested for NULL.
        if (inserting)
            tx.execute(QStringLiteral(
                           "INSERT INTO ACCOUNTPAYABLE (ACP_ID, SYS_DATE, COP_ID, TPT_ID, SUP_ID, ACP_DATEEMITION, "
                           "ACP_DATEVENCTO, ACP_DATEPAYMENT, ACP_DATEREDUCTION, ACP_VALUE, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, "
                           "ACP_VALUEDOWNLOADED, PAY_ID, USU_ID, ACP_STATUS, ACP_NOTE, ACP_NUMBERTIT, ACP_NUMBERPARC, "
                           "ACP_TYPEDOC, OCC_ID, ACP_BARCODE, BAN_ID, ACP_NUMBERCHEQ) VALUES (:ID, CURRENT_DATE, :COP, :TPT, "
                           ":SUP, :EMI, :DUE, :PAID, CASE WHEN CAST(:PAID2 AS DATE) IS NOT NULL THEN CURRENT_DATE END, :VAL, "
                           ":ACR, :DIS, CASE WHEN CAST(:PAID3 AS DATE) IS NOT NULL THEN :VAL2 END, :PAY, :USU, 'O', :NOTE, "
                           ":TIT, :PARC, :DOC, :OCC, :BAR, :BAN, :CHQ)"),
                       p);
        else
            tx.execute(QStringLiteral(
                           "UPDATE ACCOUNTPAYABLE SET COP_ID = :COP, TPT_ID = :TPT, SUP_ID = :SUP, ACP_DATEEMITION = :EMI, "
                           "ACP_DATEVENCTO = :DUE, ACP_DATEPAYMENT = :PAID, "
                           "ACP_DATEREDUCTION = CASE WHEN CAST(:PAID2 AS DATE) IS NOT NULL THEN CURRENT_DATE END, "
                           "ACP_VALUE = :VAL, ACP_VALUEACRESC = :ACR, ACP_VALUEDISCOUNT = :DIS, "
                           "ACP_VALUEDOWNLOADED = CASE WHEN CAST(:PAID3 AS DATE) IS NOT NULL THEN :VAL2 ELSE 0 END, "
                           "PAY_ID = :PAY, USU_ID = :USU, ACP_NOTE = :NOTE, ACP_NUMBERTIT = :TIT, ACP_NUMBERPARC = :PARC, "
                           "ACP_TYPEDOC = :DOC, OCC_ID = :OCC, ACP_BARCODE = :BAR, BAN_ID = :BAN, ACP_NUMBERCHEQ = :CHQ "
                           "WHERE ACP_ID = :ID"),
                       p);
        tx.commit();
    } catch (const DbError& err) {
        // The id was drawn before the insert failed. Setting it back to 0 keeps the entry new, so
        // another attempt inserts it instead of looking for a row that was not written.
        if (inserting)
            e.id = 0;
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), err.message());
    }
    // The generator receives only the id, so the title must already be stored when it runs. Its
    // failure is returned with the title committed and e.id still set.
    if (inserting && splits) {
        const Outcome split = GenerateInstallments(m_db, e.id);
        if (!split.ok())
            return split;
    }
    return Outcome::Success();
}

// Reads one title into an entry that can be handed back to SavePayable. NULL ids come out as 0 and
// NULL dates as invalid, which key() and date() turn into NULL again on saving.
OutcomeWith<PayableEntry> TDMAccPayble::LoadPayable(int acpId)
{
    const DbResult r = m_db.query(
        QStringLiteral("SELECT ACP_ID, COP_ID, TPT_ID, SUP_ID, PAY_ID, OCC_ID, BAN_ID, USU_ID, SYS_DATE, ACP_DATEEMITION, "
                       "ACP_DATEVENCTO, ACP_DATEPAYMENT, ACP_VALUE, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, ACP_VALUEDOWNLOADED, "
                       "ACP_NOTE, ACP_NUMBERTIT, ACP_BARCODE, ACP_NUMBERCHEQ, ACP_NUMBERPARC, ACP_TYPEDOC, ACP_STATUS, "
                       "DVB_ID, ODB_ID FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID"),
        {{QStringLiteral("ID"), acpId}});
    if (r.isEmpty())
        return {Outcome::Missing(QStringLiteral("Lançamento %1 não encontrado.").arg(acpId))};
    PayableEntry e;
    const auto i = [&r](const char* c) { return r.value(0, c).toInt(); };
    const auto d = [&r](const char* c) { return r.value(0, c).toDate(); };
    // A NULL amount is read as zero, so callers need no separate test for it.
    const auto m = [&r](const char* c) { return r.value(0, c).isNull() ? Money() : r.value(0, c).value<Money>(); };
    const auto s = [&r](const char* c) { return r.value(0, c).toString().trimmed(); };
    e.id = i("ACP_ID");
    e.companyId = i("COP_ID");
    e.operationType = i("TPT_ID");
    e.supplierId = i("SUP_ID");
    e.paymentId = i("PAY_ID");
    e.costCentre = i("OCC_ID");
    e.bankAccount = i("BAN_ID");
    e.userId = i("USU_ID");
    e.entered = d("SYS_DATE");
    e.emission = d("ACP_DATEEMITION");
    e.due = d("ACP_DATEVENCTO");
    e.paid = d("ACP_DATEPAYMENT");
    e.value = m("ACP_VALUE");
    e.addition = m("ACP_VALUEACRESC");
    e.discount = m("ACP_VALUEDISCOUNT");
    e.downloaded = m("ACP_VALUEDOWNLOADED");
    // The note is the one text left untrimmed, so spaces and line breaks at its ends survive a
    // load and a save.
    e.note = r.value(0, "ACP_NOTE").toString();
    e.titleNumber = s("ACP_NUMBERTIT");
    e.barcode = s("ACP_BARCODE");
    e.chequeNumber = s("ACP_NUMBERCHEQ");
    e.instalment = i("ACP_NUMBERPARC");
    // Anything but 'C', including a NULL column, is read as 'D', so the entry holds one of these
    // two kinds after loading.
    e.documentKind = s("ACP_TYPEDOC") == QLatin1String("C") ? QLatin1Char('C') : QLatin1Char('D');
    e.status = s("ACP_STATUS");
    e.purchaseInvoice = i("DVB_ID");
    e.purchaseOrder = i("ODB_ID");
    return {Outcome::Success(), e};
}

// Loads the title first so that each reason for refusing gets its own message: not found, already
// paid, or created by a purchase document.
Outcome TDMAccPayble::DeletePayable(int acpId)
{
    const OutcomeWith<PayableEntry> loaded = LoadPayable(acpId);
    if (!loaded.ok())
        return loaded;
    if (loaded.value.paid.isValid())
        return Outcome::Refusal(QString(), QStringLiteral("Um título pago não pode ser excluído!"));
    // One link is enough to refuse: a title from an invoice or from an order is kept.
    if (loaded.value.purchaseInvoice > 0 || loaded.value.purchaseOrder > 0)
        return Outcome::Refusal(QString(), QStringLiteral("Este título pertence a um documento de compra e não pode ser "
                                                          "excluído aqui!"));
    try {
        // The payment date is tested again in the statement itself, so a title that was paid
        // between the load and this point is not deleted.
        m_db.execute(QStringLiteral("DELETE FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID AND ACP_DATEPAYMENT IS NULL"),
                     {{QStringLiteral("ID"), acpId}});
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Esse registro não pode ser excluido!"), e.message());
    }
    return Outcome::Success();
}

// Builds the statement and its parameters side by side: every condition added to the text must
// have its value in the map. The company is required, and other filters left blank add nothing.
Outcome TDMAccPayble::Search(const PayableFilter& f)
{
    if (f.companyId <= 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O Campo da empresa deve ser preenchido!"));
    QString sql = QString::fromLatin1(kSearchSelect);
    QVariantMap p{{QStringLiteral("COP"), f.companyId}};
    // Adds a condition and its value in one step, so the two cannot drift apart. The condition is
    // fixed text; what the user typed goes only into the bound value.
    const auto add = [&](const QString& condition, const char* name, const QVariant& value) {
        sql += QStringLiteral(" AND ") + condition;
        p.insert(QString::fromLatin1(name), value);
    };
    // A range applies only when both ends are valid; with one end blank it is left out. BETWEEN
    // includes both ends, so 1 to 31 May also finds titles dated on the 1st and on the 31st.
    const auto range = [&](const char* column, const QDate& from, const QDate& to, const char* a, const char* b) {
        if (!from.isValid() || !to.isValid())
            return;
        sql += QStringLiteral(" AND ACP.%1 BETWEEN :%2 AND :%3").arg(QString::fromLatin1(column), QString::fromLatin1(a),
                                                                      QString::fromLatin1(b));
        p.insert(QString::fromLatin1(a), from);
        p.insert(QString::fromLatin1(b), to);
    };
    // The two open modes compare the due date with the server's current date, so the clock of the
    // workstation plays no part. The paid mode looks only at the payment date.
    switch (f.mode) {
    case PayableMode::ToFallDue:
        sql += QStringLiteral(" AND ACP.ACP_STATUS = 'O' AND ACP.ACP_DATEPAYMENT IS NULL AND ACP.ACP_DATEVENCTO >= CURRENT_DATE");
        break;
    case PayableMode::Overdue:
        sql += QStringLiteral(" AND ACP.ACP_STATUS = 'O' AND ACP.ACP_DATEPAYMENT IS NULL AND ACP.ACP_DATEVENCTO <= CURRENT_DATE");
        break;
    case PayableMode::Paid:
        sql += QStringLiteral(" AND ACP.ACP_DATEPAYMENT IS NOT NULL");
        break;
    }
    range("ACP_DATEEMITION", f.emissionFrom, f.emissionTo, "E1", "E2");
    range("ACP_DATEVENCTO", f.dueFrom, f.dueTo, "V1", "V2");
    range("ACP_DATEPAYMENT", f.paidFrom, f.paidTo, "P1", "P2");
    if (f.supplierId > 0)
        add(QStringLiteral("ACP.SUP_ID = :SUP"), "SUP", f.supplierId);
    // Filters on the joined payment form and not on the title's own column, so a title that takes
    // its form from the invoice or the order is found as well.
    if (f.paymentId > 0)
        add(QStringLiteral("PAY.PAY_ID = :PAY"), "PAY", f.paymentId);
    if (f.operationType > 0)
        add(QStringLiteral("ACP.TPT_ID = :TPT"), "TPT", f.operationType);
    if (f.costCentre > 0)
        add(QStringLiteral("ACP.OCC_ID = :OCC"), "OCC", f.costCentre);
    if (f.bankAccount > 0)
        add(QStringLiteral("ACP.BAN_ID = :BAN"), "BAN", f.bankAccount);
    // Compared as a whole, trimmed text: a part of an order number finds nothing.
    if (!f.orderNumber.trimmed().isEmpty())
        add(QStringLiteral("ODB.ODB_NUMBER = :ODB"), "ODB", f.orderNumber.trimmed());
    if (!f.invoiceNumber.trimmed().isEmpty())
        add(QStringLiteral("DVB.DVB_NUMBER = :DVB"), "DVB", f.invoiceNumber.trimmed());
    if (const QString title = f.title.trimmed(); !title.isEmpty()) {
        // The title filter changes meaning with the mode. For paid titles it is an id, matched
        // against the row itself and against the row it links to, so 40 finds title 40 and the
        // rows linked to it. A text that is no number becomes 0 here. In the other modes it is
        // compared with the title number as text.
        if (f.mode == PayableMode::Paid)
        {
            add(QStringLiteral("(ACP.ACP_ID = :TIT OR ACP.ACP_ID_LINK = :TIT2)"), "TIT", title.toInt());
            // The same number is bound under a second name because the condition uses two
            // placeholders.
            p.insert(QStringLiteral("TIT2"), title.toInt());
        }
        else
            add(QStringLiteral("ACP.ACP_NUMBERTIT = :TIT"), "TIT", title);
    }
    // The id comes last so that titles with the same dates keep a fixed order from one search to
    // the next.
    sql += QStringLiteral(" ORDER BY ACP.ACP_DATEPAYMENT, ACP.ACP_DATEVENCTO, ACP.ACP_ID");

    ClientDataSet& s = *cdsSearchAccPayable;
    // If opening fails, the function returns before m_mode and m_listed are touched, so both still
    // describe the previous search.
    try {
        ReopenSearchSet(s, sql, p);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gerar Consulta: ") + QString::fromUtf8(e.what()));
        return Outcome::Failure(QStringLiteral("Erro ao gerar Consulta"), QString::fromUtf8(e.what()));
    }
    // The mode must be set before the loop, because RowAmount picks its column by it. With the old
    // mode still in place, the sum would be taken from the wrong column.
    m_mode = f.mode;
    m_listed = Money();
    for (s.First(); !s.Eof(); s.Next())
        m_listed += RowAmount();
    // The summing loop leaves the cursor at the end, so it is put back on the first row for
    // whoever reads the set next.
    s.First();
    return Outcome::Success();
}

Money TDMAccPayble::RowAmount() const
{
    const ClientDataSet& s = *cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty())
        return Money();
    const DataField* f = s.FieldByName(m_mode == PayableMode::Paid ? QStringLiteral("ACP_VALUEDOWNLOADED") : QStringLiteral("TOTAL"));
    return f->isNull() ? Money() : f->asMoney();
}

// Changes the terms of a single unpaid title without going through CheckPayable, so the due date
// is the one value tested here. Passing a valid payment date also marks the title as paid, and a
// second call for it is then refused.
Outcome TDMAccPayble::AdjustInstalment(int acpId, Money discount, Money addition, const QDate& due, const QDate& paid,
                                       const QString& note)
{
    if (!due.isValid())
        return Outcome::Refusal(QStringLiteral("ACP_DATEVENCTO"), QStringLiteral("O Campo Data de Vencto deve ser preenchido!"));
    try {
        // The condition on ACP_DATEPAYMENT makes test and write one step, so no earlier read is
        // needed to protect a title that was paid in the meantime. An invalid payment date is
        // bound as NULL and leaves the title open.
        const int changed = m_db.execute(
            QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_VALUEDISCOUNT = :DIS, ACP_VALUEACRESC = :ACR, ACP_DATEVENCTO = :DUE, "
                           "ACP_DATEPAYMENT = :PAID, ACP_NOTE = :NOTE WHERE ACP_ID = :ID AND ACP_DATEPAYMENT IS NULL"),
            {{QStringLiteral("DIS"), amount(discount)}, {QStringLiteral("ACR"), amount(addition)},
             {QStringLiteral("DUE"), due}, {QStringLiteral("PAID"), date(paid)}, {QStringLiteral("NOTE"), note},
             {QStringLiteral("ID"), acpId}});
        // No row changed means that the title has a payment date or that the id matches none; both
        // get the same refusal.
        if (changed == 0)
            return Outcome::Refusal(QString(), QStringLiteral("Este título já está pago e não pode ser alterado!"));
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), e.message());
    }
    return Outcome::Success();
}
