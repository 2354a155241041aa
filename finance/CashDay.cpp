/*
 * Reads the titles received on a date, totals them with the day's supplies and withdrawals, and
 * writes or removes rows of CLOSINGCASH. LoadDay is the base: Totals adds up its rows and Close
 * picks the unclosed ones among them. PostCashMovement asks IsClosed and Totals before it writes.
 * Reopen takes closing rows away, after which LoadDay shows their titles as unclosed again.
 * EarlierOpenDays searches with a query of its own, and CloseEarlierDays hands each day to a
 * stored procedure.
 */
#include "finance/CashDay.h"

#include "core/base/DayLog.h"
#include "core/sql/CashDayClosed.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbStatement.h"
#include "platform/db/DbTransaction.h"

namespace finance {

namespace {

// COALESCE takes the first payment form found, and the inner join on PAYMENT drops a title for
// which none is found. RECEIVED is the full value for a card or where nothing was downloaded:
// value 100 with 80 downloaded gives 80, or 100 on a card. CLOSED rests on the 'Z' row and not on
// ACR_STATUS, so a card title, whose status Close leaves alone, can still read as closed. The text
// ends inside its WHERE, so LoadDay can append further AND conditions.
const char* const kDaySelect =
    "SELECT ACR.ACR_ID, ACR.USU_ID, PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_CREDITDEBIT, PEO.PEO_NAME, "
    "ACR.ACR_NUMBERPARC, ACR.ACR_DATEVENCTO, ODS.ODS_TIMEPRINT, ACR.ODS_ID, ACR.DVS_ID, ACR.POS_ID, ACR.PST_ID, "
    "CASE WHEN ACR.ACR_VALUEDOWNLOADED IS NULL OR PAY.PAY_CREDITDEBIT = 'S' THEN ACR.ACR_VALUE "
    "ELSE ACR.ACR_VALUEDOWNLOADED END AS RECEIVED, "
    "CASE WHEN EXISTS (SELECT 1 FROM CLOSINGCASH CLC WHERE CLC.ACR_ID = ACR.ACR_ID AND CLC.CLC_TYPE = 'Z') "
    "THEN 1 ELSE 0 END AS CLOSED "
    "FROM ACCOUNTRECEIVABLE ACR "
    "INNER JOIN USERS USU ON USU.USU_ID = ACR.USU_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID "
    "LEFT JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID "
    "AND PSP.PSP_ID = ACR.PSP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, PSP.PAY_ID) "
    "WHERE ACR.ACR_STATUS IN ('O', 'Z') AND ACR.ACR_DATEPAYMENT = :DAY "
    "AND EXISTS (SELECT 1 FROM TYPEOPERATION TPT WHERE TPT.TPT_ID = ACR.TPT_ID)";

QString ReasonOf(const DbError& e) { return e.message(); }

} // namespace

CashDay::CashDay(DbConnection& db, int userId) : m_db(db), m_userId(userId) {}

// Each filter above 0 adds its condition and its parameter together, so the map holds just the
// names the SQL uses. The payment filter tests the resolved form, so it also finds a title whose
// form comes from its order or invoice.
QList<CashDayRow> CashDay::LoadDay(const QDate& day, const CashDayFilter& filter)
{
    QString sql = QString::fromLatin1(kDaySelect);
    QVariantMap p{{QStringLiteral("DAY"), day}};
    if (filter.payId > 0) {
        sql += QStringLiteral(" AND PAY.PAY_ID = :PAY");
        p.insert(QStringLiteral("PAY"), filter.payId);
    }
    if (filter.userId > 0) {
        sql += QStringLiteral(" AND ACR.USU_ID = :USU");
        p.insert(QStringLiteral("USU"), filter.userId);
    }
    sql += QStringLiteral(" ORDER BY ACR.ACR_ID");
    const DbResult r = m_db.query(sql, p);
    QList<CashDayRow> rows;
    rows.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        CashDayRow row;
        row.acrId = r.value(i, "ACR_ID").toInt();
        row.userId = r.value(i, "USU_ID").toInt();
        row.payId = r.value(i, "PAY_ID").toInt();
        row.payDescription = r.value(i, "PAY_DESCRIPTION").toString();
        row.customer = r.value(i, "PEO_NAME").toString();
        row.instalment = r.value(i, "ACR_NUMBERPARC").toString();
        row.due = r.value(i, "ACR_DATEVENCTO").toDate();
        row.orderTime = r.value(i, "ODS_TIMEPRINT").toString();
        row.card = r.value(i, "PAY_CREDITDEBIT").toString() == QLatin1String("S");
        row.closed = r.value(i, "CLOSED").toInt() == 1;
        row.value = r.value(i, "RECEIVED").value<Money>();
        // These ids stay QVariant so that a null remains distinct from 0; Close tests isNull to
        // learn which sale stands behind the title.
        row.orderId = r.value(i, "ODS_ID");
        row.invoiceId = r.value(i, "DVS_ID");
        row.saleId = r.value(i, "POS_ID");
        row.terminalId = r.value(i, "PST_ID");
        rows << row;
    }
    return rows;
}

// Movements supplies the start value and the rows of LoadDay are added to it. The filter narrows
// the received part alone: supplies and withdrawals stay those of the whole day, so a filtered
// balance mixes one user's receipts with everybody's movements.
CashTotals CashDay::Totals(const QDate& day, const CashDayFilter& filter)
{
    CashTotals t = Movements(day);
    for (const CashDayRow& row : LoadDay(day, filter))
        t.received += row.value;
    return t;
}

// The grouping gives at most one row per kind, and a kind without rows leaves its total at zero.
// Withdrawals are stored negative by PostCashMovement, so their sum goes into the totals as it is
// and balance() can simply add.
CashTotals CashDay::Movements(const QDate& day)
{
    CashTotals t;
    const DbResult r = m_db.query(QStringLiteral("SELECT CLC_TYPE, SUM(CLC_VALUE) AS TOTAL FROM CLOSINGCASH "
                                                 "WHERE CLC_SYSDATE = :DAY AND CLC_TYPE IN ('C', 'D') GROUP BY CLC_TYPE"),
                                  {{QStringLiteral("DAY"), day}});
    for (int i = 0; i < r.rowCount(); ++i) {
        const Money sum = r.value(i, "TOTAL").value<Money>();
        (r.value(i, "CLC_TYPE").toString() == QLatin1String("C") ? t.supply : t.withdrawal) = sum;
    }
    return t;
}

bool CashDay::IsClosed(const QDate& day)
{
    return IsCashDayClosed(m_db, day);
}

// Works on the list read before the transaction starts. Titles that already have their 'Z' row are
// passed over, so a second run for the same user and day finds nothing to do instead of writing
// the rows twice.
Outcome CashDay::Close(const QDate& day, int forUser)
{
    QList<CashDayRow> open;
    for (const CashDayRow& row : LoadDay(day, {forUser, 0}))
        if (!row.closed)
            open << row;
    if (open.isEmpty())
        return Outcome::NothingToDo();

    bool ok = false;
    // One block of keys is reserved for the whole list before anything is written, so a numbering
    // failure returns with no title touched. The block must be as large as the list, since the
    // loop takes one key per title: from 501, three titles get 501, 502 and 503.
    const int firstKey = NextSequenceBlock(m_db, QStringLiteral("CLC_ID"), int(open.size()), &ok);
    if (!ok)
        return Outcome::Failure(QStringLiteral("Não foi possível numerar o fechamento do caixa."));
    const QString description = QStringLiteral("CAIXA FECHADO [%1]").arg(DateTimeServer(m_db, QStringLiteral("D")));

    try {
        DbTransaction tx = m_db.begin();
        DbStatement closeTitle = m_db.prepare(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'Z' WHERE ACR_ID = :ID"));
        DbStatement closingRow = m_db.prepare(QStringLiteral(
            "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, CLC_TYPE, CLC_DESCRIPTION) "
            "VALUES (:CLC, :DAY, :VAL, :USU, :ID, 'Z', :TXT)"));
        DbStatement closeOrder = m_db.prepare(QStringLiteral("UPDATE ORDERSALE SET ODS_STATUS = 'Z' WHERE ODS_ID = :ID"));
        DbStatement closeInvoice = m_db.prepare(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'Z' WHERE DVS_ID = :ID"));
        DbStatement closeSale = m_db.prepare(
            QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'Z' WHERE POS_ID = :POS AND PST_ID = :PST"));
        int key = firstKey;
        for (const CashDayRow& row : open) {
            // A card title keeps its status but still gets its closing row below, and that row is
            // what marks it closed in LoadDay.
            const QVariantMap id{{QStringLiteral("ID"), row.acrId}};
            if (!row.card)
                closeTitle.execute(tx, id);
            // The row is signed by the logged-on user, who may differ from the user whose titles
            // are being closed. It keeps the received value, which the closing slip later sums.
            closingRow.execute(tx, QVariantMap{{QStringLiteral("CLC"), key++}, {QStringLiteral("DAY"), day},
                                    {QStringLiteral("VAL"), QVariant::fromValue(row.value)},
                                    {QStringLiteral("USU"), m_userId}, {QStringLiteral("ID"), row.acrId},
                                    {QStringLiteral("TXT"), description}});
            if (!row.orderId.isNull())
                closeOrder.execute(tx, QVariantList{row.orderId});
            if (!row.invoiceId.isNull())
                closeInvoice.execute(tx, QVariantList{row.invoiceId});
            // A counter sale is keyed by sale and terminal together, so both values go into the
            // statement.
            if (!row.saleId.isNull() || !row.terminalId.isNull())
                closeSale.execute(tx, QVariantMap{{QStringLiteral("POS"), row.saleId}, {QStringLiteral("PST"), row.terminalId}});
        }
        // A single commit after the last title keeps statuses, closing rows and sales in step;
        // committing inside the loop would leave a day half closed on an error.
        tx.commit();
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("O caixa não foi fechado; nada foi gravado."), ReasonOf(e));
    }
    return Outcome::Success(QStringLiteral("Caixa Fechado com Sucesso!"));
}

// The checks run from the cheapest to those that query the database, and a key is drawn only when
// all have passed. Trimming comes before the empty test, so a reason of blanks is refused.
Outcome CashDay::PostCashMovement(const QDate& day, char kind, const QString& reason, Money value)
{
    const QString text = reason.trimmed().toUpper();
    if (text.isEmpty())
        return Outcome::Refusal(QStringLiteral("CLC_DESCRIPTION"),
                                kind == 'C' ? QStringLiteral("Preencha o campo Reforço de Caixa")
                                            : QStringLiteral("Preencha o campo Sangria de Caixa"));
    if (value <= Money())
        return Outcome::Refusal(QStringLiteral("CLC_VALUE"), QStringLiteral("Informe o valor da sangria!"));
    if (IsClosed(day))
        return Outcome::Refusal(QString(), QStringLiteral("Caixa já Fechado!"));
    // The balance is taken without a filter, so it covers all users. With 200 received, 50
    // supplied and 30 already withdrawn it is 220: a withdrawal of 220 passes, 220.01 is refused.
    if (kind == 'D' && value > Totals(day).balance())
        return Outcome::Refusal(QStringLiteral("CLC_VALUE"),
                                QStringLiteral("A sangria não pode ser maior que o saldo em caixa!"));
    bool ok = false;
    const int key = NextSequence(m_db, QStringLiteral("CLC_ID"), &ok);
    if (!ok)
        return Outcome::Failure(QStringLiteral("Não foi possível numerar o movimento do caixa."));
    try {
        // The sign is set here: a withdrawal of 30 is stored as -30, which Totals and the closing
        // slip rely on when they add. The reason is cut to 100 characters.
        m_db.execute(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, "
                                    "CLC_DESCRIPTION) VALUES (:CLC, :DAY, :VAL, :USU, :KIND, :TXT)"),
                     {{QStringLiteral("CLC"), key}, {QStringLiteral("DAY"), day},
                      {QStringLiteral("VAL"), QVariant::fromValue(kind == 'D' ? -value : value)},
                      {QStringLiteral("USU"), m_userId}, {QStringLiteral("KIND"), QString(QLatin1Char(kind))},
                      {QStringLiteral("TXT"), text.left(100)}});
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("O movimento do caixa não foi gravado."), ReasonOf(e));
    }
    return Outcome::Success();
}

// Both dates must be valid before they are compared. Equal dates pass, which reopens a single day.
Outcome CheckReopenPeriod(const QDate& from, const QDate& to)
{
    if (!from.isValid())
        return Outcome::Refusal(QStringLiteral("DtInicial"), QStringLiteral("Informe a Data Inicial para reabertura do Caixa!"));
    if (!to.isValid())
        return Outcome::Refusal(QStringLiteral("dtFinal"), QStringLiteral("Informe a Data Final para reabertura do Caixa!"));
    if (from > to)
        return Outcome::Refusal(QStringLiteral("DtInicial"), QStringLiteral("A Data Inicial é posterior à Data Final!"));
    return Outcome::Success();
}

// The period is checked again here, so a caller that skipped CheckReopenPeriod cannot start the
// delete with a bad range. Both statements share one transaction. The titles themselves are not
// updated: LoadDay accepts status 'Z' as well as 'O' and looks for the closing row, so they are
// listed as unclosed.
Outcome CashDay::Reopen(const QDate& from, const QDate& to)
{
    if (const Outcome checked = CheckReopenPeriod(from, to); !checked.ok())
        return checked;
    const QVariantMap p{{QStringLiteral("D1"), from}, {QStringLiteral("D2"), to}};
    try {
        DbTransaction tx = m_db.begin();
        // Supplies and withdrawals stay, because they are entries of the day and not products of
        // its closing.
        tx.execute(QStringLiteral("DELETE FROM CLOSINGCASH WHERE CLC_TYPE NOT IN ('C', 'D') AND ODX_ID IS NULL "
                                  "AND CLC_SYSDATE BETWEEN :D1 AND :D2"), p);
        // Rows that carry an ODX_ID are kept and turned to type 'O', so they no longer count as
        // 'Z' closing rows.
        tx.execute(QStringLiteral("UPDATE CLOSINGCASH SET CLC_TYPE = 'O' WHERE ODX_ID IS NOT NULL "
                                  "AND CLC_SYSDATE BETWEEN :D1 AND :D2"), p);
        tx.commit();
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("O caixa não foi reaberto."), ReasonOf(e));
    }
    return Outcome::Success(QStringLiteral("Caixa reaberto com sucesso!"));
}

QList<OpenCashDay> CashDay::EarlierOpenDays(const QDate& day)
{
    // Only the title's own PAY_ID is joined here, and IS DISTINCT FROM treats a title without one
    // as not a card; a plain <> would drop it, since a comparison with null is not true. Any
    // closing row excludes the title, whatever its type. BETWEEN is not needed: LAST is the day
    // before, so asking for the 10th covers everything up to and including the 9th.
    const DbResult r = m_db.query(
        QStringLiteral("SELECT D, SUM(V) AS TOTAL FROM ("
                       "SELECT CASE WHEN PAY.PAY_CREDITDEBIT = 'S' THEN ACR.ACR_SYSDATE ELSE ACR.ACR_DATEPAYMENT END AS D, "
                       "CASE WHEN PAY.PAY_CREDITDEBIT = 'S' THEN ACR.ACR_VALUE "
                       "ELSE COALESCE(ACR.ACR_VALUEDOWNLOADED, ACR.ACR_VALUE) END AS V "
                       "FROM ACCOUNTRECEIVABLE ACR LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ACR.PAY_ID "
                       "WHERE ACR.ACR_STATUS IN ('O', 'Z') "
                       "AND NOT EXISTS (SELECT 1 FROM CLOSINGCASH CLC WHERE CLC.ACR_ID = ACR.ACR_ID) "
                       "AND ((PAY.PAY_CREDITDEBIT = 'S' AND ACR.ACR_SYSDATE <= :LAST) "
                       "OR (PAY.PAY_CREDITDEBIT IS DISTINCT FROM 'S' AND ACR.ACR_DATEPAYMENT <= :LAST))) "
                       "GROUP BY D ORDER BY D DESC"),
        {{QStringLiteral("LAST"), day.addDays(-1)}});
    QList<OpenCashDay> days;
    for (int i = 0; i < r.rowCount(); ++i)
        days.append({r.value(i, "D").toDate(), r.value(i, "TOTAL").value<Money>()});
    return days;
}

// An empty list answers that there was nothing to do. The count of finished days goes into the
// error text: if the third of three days fails, the message names that day and reports 2 closed.
Outcome CashDay::CloseEarlierDays(const QList<QDate>& days)
{
    int done = 0;
    for (const QDate& day : days) {
        try {
            // The same date is passed as start and end, which limits each call to one day and lets
            // a failure be tied to its date.
            m_db.execute(QStringLiteral("EXECUTE PROCEDURE SP_CLOSINGCASH(:D1, :D2, :USU)"),
                         {{QStringLiteral("D1"), day}, {QStringLiteral("D2"), day}, {QStringLiteral("USU"), m_userId}});
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao Executar SP_CLOSINGCASH ") + e.message());
            return Outcome::Failure(QStringLiteral("Erro ao fechar o caixa de %1; %2 dia(s) fechado(s).")
                                        .arg(day.toString(QStringLiteral("dd/MM/yyyy")))
                                        .arg(done),
                                    e.message());
        }
        ++done;
    }
    return done ? Outcome::Success() : Outcome::NothingToDo();
}

} // namespace finance
