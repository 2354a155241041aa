/*
 * Turns pending counter sales into receivable titles and then makes the titles of cancelled sales
 * inactive. PostPointSales lists the candidates without a lock and gives each to one SalePosting
 * object, which locks the sale, checks it again, writes or stamps titles and sets the export flags
 * before a single commit. A refusal or database error undoes that sale only, and the loop goes on
 * to the next. The cancellation updates come last, even when sales failed. UpdateSaleError stands
 * apart and merely moves the flags.
 */
#include "finance/PointSalePosting.h"

#include "core/base/DayLog.h"
#include "core/helpers/Instalments.h"
#include "core/lookups/ReservedRows.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"

#include <QDate>

namespace {

// The four export flags of one sale, in this order.
const char* const kExportFlags[] = {
    "UPDATE POINTSALE SET POS_EXPORTED = 'S' WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID AND POS_EXPORTED = 'N'",
    "UPDATE POINTSALECARD SET PTC_EXPORTED = 'S' WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID AND PTC_EXPORTED = 'N'",
    "UPDATE POINTSALEDOC SET DPS_EXPORTED = 'S' WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID AND DPS_EXPORTED = 'N'",
    "UPDATE POINTSALEXPAYMENT SET PPS_EXPORTED = 'S' WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID AND PPS_EXPORTED = 'N'",
};

// A sale qualifies when at least one payment line has no title yet. DISTINCT is needed because the
// join yields a row for each such line: a sale with three of them must be posted once. A sale with
// no payment line is not listed.
const char* const kPendingSales =
    "SELECT DISTINCT POS.POS_ID, POS.PST_ID FROM POINTSALE POS "
    "INNER JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID "
    "WHERE POS.POS_EXPORTED = 'N' AND NOT EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.POS_ID = PSP.POS_ID AND ACR.PST_ID = PSP.PST_ID AND ACR.PSP_ID = PSP.PSP_ID) "
    "ORDER BY POS.POS_ID, POS.PST_ID";

// Taken under the row's lock: a posting of the same sale by the point of sale's
// procedure waits for this one, or this one for it.
const char* const kLockSale =
    "SELECT SYS_DATE, PEO_ID, UPS_ID, POS_STATUS, COALESCE(POS_VLRRTROCO, 0) AS POS_VLRRTROCO, ODS_ID, POS_PRESALE, "
    "COP_ID, POS_EXPORTED FROM POINTSALE WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID WITH LOCK";

// Returns just the payment lines still without a title, so a partly posted sale gets only the
// missing ones. post() relies on the PSP_ID order when it takes the last row.
const char* const kSaleLines =
    "SELECT PSP.PSP_ID, PSP.PAY_ID, SUM(PSP.PSP_VALUEBUY) AS PSP_VALUEBUY, COALESCE(PAY.PAY_QTDEPARCEL, 0) AS PAY_QTDEPARCEL, "
    "COALESCE(PAY.PAY_INTBILLET, 0) AS PAY_INTBILLET, COALESCE(PAY.PAY_CREDITDEBIT, 'N') AS PAY_CREDITDEBIT "
    "FROM POINTSALEXPAYMENT PSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
    "WHERE PSP.POS_ID = :POS_ID AND PSP.PST_ID = :PST_ID AND NOT EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.POS_ID = PSP.POS_ID AND ACR.PST_ID = PSP.PST_ID AND ACR.PSP_ID = PSP.PSP_ID) "
    "GROUP BY PSP.PSP_ID, PSP.PAY_ID, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, PAY.PAY_CREDITDEBIT ORDER BY PSP.PSP_ID";

// :ACR_ID fills both ACR_ID and ACR_GROUPED, so the receivables search, which compares
// ACR_GROUPED, finds a new title by its own number.
const char* const kInsertTitle =
    "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, TPT_ID, ACR_VALUE, ACR_VALUEDOWNLOADED, PAY_ID, "
    "ACR_SYSDATE, USU_ID, ACR_DATEVENCTO, ACR_DATEPAYMENT, ACR_NUMBERPARC, ACR_STATUS, PEO_ID, ACR_VALUEJURO, "
    "ACR_VALUEMULTA, ACR_VALUEACRESCIMO, ACR_VALUEDISCOUNT, POS_ID, PSP_ID, PST_ID, SLM_ID) "
    "VALUES (:ACR_ID, :ACR_ID, :COP_ID, :TPT_ID, :VAL, :RECEIVED, :PAY_ID, :SYS_DATE, :USU_ID, :DUE, :PAID, :PARC, "
    ":STATUS, :PEO_ID, 0, 0, 0, 0, :POS_ID, :PSP_ID, :PST_ID, :SLM_ID)";

// One row for each title of a pre-sale, with the same value and payment form.
const char* const kInsertCredit =
    "INSERT INTO ORDEREXTRACT (ODX_ID, POS_ID, PST_ID, PEO_ID, ODX_VALUETOTGERAL, PAY_ID) "
    "VALUES (:ODX_ID, :POS_ID, :PST_ID, :PEO_ID, :VAL, :PAY_ID)";

// An operator the back office has not met becomes a user row the titles can name;
// it carries no password and is inactive, so it never logs on.
const char* const kCopyOperators =
    "INSERT INTO USERS (SYS_DATE, USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) "
    "SELECT CURRENT_DATE, UPS.UPS_ID, COALESCE(UPS.UPS_NAME, ''), COALESCE(UPS.UPS_LOGIN, ''), 'I', 0 "
    "FROM USERSXPOINTSALE UPS WHERE NOT EXISTS (SELECT 1 FROM USERS USU WHERE USU.USU_ID = UPS.UPS_ID)";

// Must run before kCancelledAll, which makes titles inactive and would leave the OPN test nothing
// to find. For a cancelled sale less than 90 days old with a title still unpaid, it clears the
// payment date of the sale's other titles too: of two instalments, one paid and one open, both end
// inactive and unpaid. A sale whose titles are all paid is not matched here.
const char* const kCancelledRecent =
    "UPDATE ACCOUNTRECEIVABLE ACR SET ACR.ACR_STATUS = 'I', ACR.ACR_DATEPAYMENT = NULL "
    "WHERE EXISTS (SELECT 1 FROM POINTSALE POS INNER JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = POS.POS_ID "
    "AND PSP.PST_ID = POS.PST_ID WHERE POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID AND POS.POS_STATUS = 'I' "
    "AND POS.ODS_ID IS NULL AND POS.SYS_DATE > CURRENT_DATE - 90 AND EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE OPN "
    "WHERE OPN.POS_ID = PSP.POS_ID AND OPN.PST_ID = PSP.PST_ID AND OPN.PSP_ID = PSP.PSP_ID "
    "AND OPN.ACR_DATEPAYMENT IS NULL AND OPN.ACR_STATUS <> 'I'))";

// Has no age limit and leaves the payment date as it is. Titles that belong to an order (ODS_ID
// set) are left out.
const char* const kCancelledAll =
    "UPDATE ACCOUNTRECEIVABLE ACR SET ACR.ACR_STATUS = 'I' WHERE ACR.ACR_STATUS <> 'I' AND ACR.ODS_ID IS NULL "
    "AND EXISTS (SELECT 1 FROM POINTSALE POS WHERE POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID "
    "AND POS.POS_STATUS = 'I')";

struct SaleLine {
    int id = 0;
    int paymentId = 0;
    Money amount;
    // The split raises 0 to 1, while the label in ACR_NUMBERPARC shows the stored number.
    int count = 0;       // PAY_QTDEPARCEL as stored
    // In days, both from the sale to the first due date and between instalments; 0 makes the first
    // title due on the day of the sale.
    int interval = 0;
    bool card = false;
};

// Thrown for a sale that cannot be posted whole; the transaction rolls back.
struct SaleRefused {
    QString reason;
};

// A NULL id reads as 0, which callers testing with > 0 take as none.
int intOf(const QVariant& v)
{
    return v.isValid() ? v.toInt() : 0;
}

// Holds what stays the same for a whole run, so the sales are judged against one date and one
// operation type. It keeps a reference to the connection, which must outlive it.
class SalePosting
{
public:
    SalePosting(DbConnection& db, int fallbackCompany, int typeId, const QDate& today)
        : m_db(db), m_fallbackCompany(fallbackCompany), m_typeId(typeId), m_today(today)
    {
    }

    // Posts one sale; false when it was posted meanwhile by someone else.
    bool post(int saleId, int terminalId, bool& stampedOrder)
    {
        DbTransaction tx = m_db.begin();
        const QVariantMap keys{{QStringLiteral("POS_ID"), saleId}, {QStringLiteral("PST_ID"), terminalId}};
        const DbResult sale = m_db.prepareOnce(QString::fromLatin1(kLockSale)).query(tx, keys);
        // The list of pending sales was read without a lock, so the flag is read again now that
        // the row is held. Returning here leaves before any write.
        if (sale.isEmpty() || sale.value(0, "POS_EXPORTED").toString() != QLatin1String("N"))
            return false;
        const DbResult lines = m_db.prepareOnce(QString::fromLatin1(kSaleLines)).query(tx, keys);
        // No line is left to post: the flags stay as they are, since nothing is committed.
        if (lines.isEmpty())
            return false;
        const int orderId = intOf(sale.value(0, "ODS_ID"));
        stampedOrder = orderId > 0;
        // An order's titles are not written a second time but given the sale's keys. All of them
        // get the same PSP_ID, the highest among the lines read, which is the last row.
        if (stampedOrder) {
            const int lastLine = lines.value(lines.rowCount() - 1, "PSP_ID").toInt();
            m_db.prepareOnce(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET POS_ID = :POS_ID, PSP_ID = :PSP_ID, "
                                            "PST_ID = :PST_ID WHERE ODS_ID = :ODS_ID"))
                .execute(tx, {{QStringLiteral("POS_ID"), saleId}, {QStringLiteral("PSP_ID"), lastLine},
                              {QStringLiteral("PST_ID"), terminalId}, {QStringLiteral("ODS_ID"), orderId}});
        } else {
            writeTitles(tx, saleId, terminalId, sale, lines);
        }
        // In the same transaction as the titles: if a step before the commit throws, POS_EXPORTED
        // stays 'N' and the next run picks the sale up again.
        for (const char* sql : kExportFlags)
            m_db.prepareOnce(QString::fromLatin1(sql)).execute(tx, keys);
        tx.commit();
        return true;
    }

private:
    // Works in three passes: read the lines, plan every instalment in memory, then number and
    // insert. Amounts that cannot be split are found before the first number is taken, and the
    // block of numbers can be asked for in its exact size.
    void writeTitles(DbTransaction& tx, int saleId, int terminalId, const DbResult& sale, const DbResult& result)
    {
        QList<SaleLine> lines;
        for (int i = 0; i < result.rowCount(); ++i) {
            SaleLine l;
            l.id = result.value(i, "PSP_ID").toInt();
            l.paymentId = result.value(i, "PAY_ID").toInt();
            l.amount = result.value(i, "PSP_VALUEBUY").value<Money>();
            l.count = result.value(i, "PAY_QTDEPARCEL").toInt();
            l.interval = result.value(i, "PAY_INTBILLET").toInt();
            l.card = result.value(i, "PAY_CREDITDEBIT").toString() == QLatin1String("S");
            lines.append(l);
        }
        const Money change = sale.value(0, "POS_VLRRTROCO").value<Money>();
        const int changeLine = changeLineOf(lines, change);
        const QDate saleDate = sale.value(0, "SYS_DATE").toDate();
        const int operatorId = intOf(sale.value(0, "UPS_ID"));
        const int customerId = intOf(sale.value(0, "PEO_ID"));
        const int companyId = intOf(sale.value(0, "COP_ID")) > 0 ? intOf(sale.value(0, "COP_ID")) : m_fallbackCompany;
        const bool preSale = intOf(sale.value(0, "POS_PRESALE")) == 1;
        // 'S' sales post inactive titles, as the point of sale's procedure does.
        const QString status = sale.value(0, "POS_STATUS").toString().trimmed() == QLatin1String("S") ? QStringLiteral("I")
                                                                                                      : QStringLiteral("O");

        // `line` points into `lines`, which must not grow or be reordered once planning starts.
        struct Planned {
            const SaleLine* line;
            Instalment part;
        };
        QList<Planned> planned;
        for (const SaleLine& l : lines) {
            InstalmentTerms terms;
            terms.count = l.count > 0 ? l.count : 1;
            terms.daysBetween = l.interval;
            // Change handed back is not receivable, so it comes off the chosen line: 100 paid with
            // 20 of change leaves 80 to split into titles.
            const Money amount = l.id == changeLine ? l.amount - change : l.amount;
            // The first due date lies one interval after the sale: a sale on 1 March with 30 days
            // is first due on 31 March.
            const QList<Instalment> parts = SplitInstalments(amount, saleDate.addDays(l.interval), terms);
            // No instalments, or a last one of zero or less, means the amount cannot be spread
            // over that many parts. The whole sale is refused rather than posted with titles
            // missing.
            if (parts.isEmpty() || parts.last().value <= Money())
                throw SaleRefused{QStringLiteral("a linha de pagamento %1 de %2 não cabe em %3 parcela(s)")
                                      .arg(l.id)
                                      .arg(amount.toPlain(2))
                                      .arg(terms.count)};
            for (const Instalment& p : parts)
                planned.append({&l, p});
        }

        const int userId = userOf(tx, operatorId);
        // Several salesmen may carry the same USU_ECF; ordering by SLM_ID makes the choice
        // repeatable, the lowest one.
        const QVariant salesman = m_db.prepareOnce(QStringLiteral("SELECT FIRST 1 SLM_ID FROM SALESMAN WHERE USU_ECF = :UPS_ID "
                                                                  "ORDER BY SLM_ID"))
                                      .query(tx, QVariantMap{{QStringLiteral("UPS_ID"), operatorId}})
                                      .values()
                                      .value(0);
        bool ok = false;
        // One block for all titles, counted up from the returned number: with four planned titles
        // and a start of 501 the loop uses 501 to 504.
        int titleId = NextSequenceBlock(m_db, QStringLiteral("ACR_ID"), int(planned.size()), &ok);
        if (!ok)
            throw SaleRefused{QStringLiteral("não foi possível numerar os títulos")};
        int creditId = 0;
        // Credits have a sequence of their own and run one to one with the titles, hence the same
        // block size.
        if (preSale) {
            creditId = NextSequenceBlock(m_db, QStringLiteral("ODX_ID"), int(planned.size()), &ok);
            if (!ok)
                throw SaleRefused{QStringLiteral("não foi possível numerar os créditos")};
        }
        DbStatement& insert = m_db.prepareOnce(QString::fromLatin1(kInsertTitle));
        for (const Planned& p : planned) {
            // A title whose due date has come is written as received in full, dated on the due
            // date and not on the day of the run. With today 5 March, a sale of 1 March at 0 days
            // is paid on 1 March; at 30 days it stays open with 0 received.
            const bool paid = m_today >= p.part.dueDate;
            insert.execute(tx, {{QStringLiteral("ACR_ID"), titleId++},
                                {QStringLiteral("COP_ID"), companyId},
                                {QStringLiteral("TPT_ID"), m_typeId > 0 ? QVariant(m_typeId) : QVariant()},
                                {QStringLiteral("VAL"), QVariant::fromValue(p.part.value)},
                                {QStringLiteral("RECEIVED"), QVariant::fromValue(paid ? p.part.value : Money())},
                                {QStringLiteral("PAY_ID"), p.line->paymentId},
                                {QStringLiteral("SYS_DATE"), saleDate},
                                {QStringLiteral("USU_ID"), userId > 0 ? QVariant(userId) : QVariant()},
                                {QStringLiteral("DUE"), p.part.dueDate},
                                {QStringLiteral("PAID"), paid ? QVariant(p.part.dueDate) : QVariant()},
                                {QStringLiteral("PARC"), QStringLiteral("%1/%2").arg(p.part.number).arg(p.line->count)},
                                {QStringLiteral("STATUS"), status},
                                {QStringLiteral("PEO_ID"), customerId > 0 ? QVariant(customerId) : QVariant()},
                                {QStringLiteral("POS_ID"), saleId},
                                {QStringLiteral("PSP_ID"), p.line->id},
                                {QStringLiteral("PST_ID"), terminalId},
                                {QStringLiteral("SLM_ID"), salesman}});
            if (preSale)
                m_db.prepareOnce(QString::fromLatin1(kInsertCredit))
                    .execute(tx, {{QStringLiteral("ODX_ID"), creditId++},
                                  {QStringLiteral("POS_ID"), saleId},
                                  {QStringLiteral("PST_ID"), terminalId},
                                  {QStringLiteral("PEO_ID"), customerId > 0 ? QVariant(customerId) : QVariant()},
                                  {QStringLiteral("VAL"), QVariant::fromValue(p.part.value)},
                                  {QStringLiteral("PAY_ID"), p.line->paymentId}});
        }
    }

    // The change comes off one single-instalment line: cash before card, a line that
    // covers it before one that does not, then the first; 0 when there is no change.
    static int changeLineOf(const QList<SaleLine>& lines, Money change)
    {
        if (change <= Money())
            return 0;
        const SaleLine* best = nullptr;
        // Lower is better: 0 is cash that covers the change, 1 cash that falls short, 2 a card
        // that covers it, 3 a card that falls short. For change of 5, a card line of 50 ranks 2,
        // cash of 3 ranks 1 and cash of 20 ranks 0, so the last is taken.
        const auto rank = [change](const SaleLine& l) { return (l.card ? 2 : 0) + (l.amount >= change ? 0 : 1); };
        // The strict < keeps the earlier line on a tie. A stored count of 0 is treated as one
        // instalment; if every line has several, none is chosen and the result is 0.
        for (const SaleLine& l : lines)
            if (l.count <= 1 && (!best || rank(l) < rank(*best)))
                best = &l;
        return best ? best->id : 0;
    }

    // Returns the operator's id once a USERS row for it exists, or 0, which the title stores as a
    // NULL USU_ID. The receivables search joins USERS with an INNER JOIN, so a title without a
    // user does not show there.
    int userOf(DbTransaction& tx, int operatorId)
    {
        if (operatorId <= 0)
            return 0;
        DbStatement& find = m_db.prepareOnce(QStringLiteral("SELECT USU_ID FROM USERS WHERE USU_ID = :ID"));
        const QVariantMap id{{QStringLiteral("ID"), operatorId}};
        if (!find.query(tx, id).isEmpty())
            return operatorId;
        // Copies every operator still missing, not just this one, within the sale's transaction,
        // so a refused sale takes the copies back with it. The second lookup is needed because the
        // operator may be absent from USERSXPOINTSALE too.
        m_db.prepareOnce(QString::fromLatin1(kCopyOperators)).execute(tx);
        return find.query(tx, id).isEmpty() ? 0 : operatorId;
    }

    DbConnection& m_db;
    int m_fallbackCompany;
    int m_typeId;
    QDate m_today;
};

// Keeps a failed statement from stopping what follows: a DbError is logged and turned into false.
// PostPointSales ignores the result, so such a failure shows in the log but not in its report.
bool runLogged(DbConnection& db, const char* sql, const char* logLine)
{
    try {
        db.execute(QString::fromLatin1(sql));
        return true;
    } catch (const DbError& e) {
        WriteLog(QString::fromUtf8(logLine) + QStringLiteral(" ") + e.message());
        return false;
    }
}

} // namespace

OutcomeWith<PointSalePostingReport> PostPointSales(DbConnection& connection, int companyId)
{
    PointSalePostingReport report;
    // The server's date decides between paid and open, so the result does not hang on the
    // workstation's clock; the local date is used only when the text cannot be parsed.
    const QDate today = QDate::fromString(DateTimeServer(connection, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    const DbResult pending = connection.query(QString::fromLatin1(kPendingSales));
    if (!pending.isEmpty()) {
        // Built only when there is something to post, so an idle run does not call
        // EnsureAdjustTypeOperation.
        SalePosting posting(connection, companyId, EnsureAdjustTypeOperation(connection, QStringLiteral("E")),
                            today.isValid() ? today : QDate::currentDate());
        for (int i = 0; i < pending.rowCount(); ++i) {
            const int saleId = pending.value(i, 0).toInt();
            const int terminalId = pending.value(i, 1).toInt();
            QString why;
            // The try sits inside the loop so that one refused sale does not end the run.
            try {
                bool stamped = false;
                if (posting.post(saleId, terminalId, stamped))
                    ++(stamped ? report.ordersStamped : report.posted);
            } catch (const SaleRefused& e) {
                why = e.reason;
            } catch (const DbError& e) {
                why = e.message();
            }
            // Empty for a posted sale and also for one that post() skipped; the skipped one is
            // counted nowhere.
            if (why.isEmpty())
                continue;
            WriteLog(QStringLiteral("Erro ao executar UpdateFinancialPointSale [ Sale ] ") + why);
            WriteLog(QStringLiteral("Venda não atualizada no Ctas a Receber: POS_ID:%1 - %2").arg(saleId).arg(terminalId));
            report.failures << QStringLiteral("Venda %1 - %2: %3").arg(saleId).arg(terminalId).arg(why);
        }
    }
    // These run even when no sale was pending, and their order matters: the first looks for titles
    // that the second makes inactive.
    runLogged(connection, kCancelledRecent, "Erro ao executar UpdateFinancialPointSale [ Cancelados ]");
    runLogged(connection, kCancelledAll, "Erro ao executar UpdateFinancialPointSale [ Cancelados ]");
    if (report.failures.isEmpty())
        return {Outcome::Success(), report};
    return {Outcome::Notice(QStringLiteral("Vendas não lançadas no contas a receber (continuam pendentes):\n")
                            + report.failures.join(QLatin1Char('\n'))),
            report};
}

// The report is dropped here, so true does not mean that every sale was posted. False needs an
// exception that leaves PostPointSales, such as one from the query for the pending sales.
bool UpdateFinancialPointSale(DbConnection& connection, int companyId)
{
    try {
        PostPointSales(connection, companyId);
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar UpdateFinancialPointSale ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Writes no titles: once POS_EXPORTED is 'S' the sale drops out of kPendingSales and later runs
// pass it by.
bool UpdateSaleError(DbConnection& connection, int saleId, int terminalId, const QString& flag)
{
    Q_UNUSED(flag);
    try {
        bool all = true;
        // The call stands to the left of && so that all four statements run even after one has
        // returned false.
        for (const char* sql : kExportFlags)
            all = OpenQuery(connection, QString::fromLatin1(sql),
                            {{QStringLiteral("POS_ID"), saleId}, {QStringLiteral("PST_ID"), terminalId}})
                  && all;
        return all;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao atualizar UpdateSaleError:") + QString::fromUtf8(e.what()));
        return false;
    }
}
