/*
 * Marks payables as paid or reopens them, one at a time, and brings the purchase invoice behind
 * each into line. Settling checks the common input once, before anything is written; reversal has
 * no such check. Both then hand one UPDATE and a function supplying its parameters to a shared
 * loop, which commits each payable separately and gathers counts and failures. A payable that
 * fails leaves those already committed as they are, so the returned report matters even when the
 * outcome is a failure.
 */
#include "finance/PayableSettlement.h"

#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbStatement.h"
#include "platform/db/DbTransaction.h"

#include <functional>

namespace finance {

namespace {

bool Exists(DbConnection& db, const char* sql, int id)
{
    return db.queryValue(QString::fromLatin1(sql), {{QStringLiteral("ID"), id}}).toInt() > 0;
}

// The invoice's status from all its live payables, inside the payable's transaction.
const char* const kInvoiceStatus =
    "UPDATE DRIVEBUY DVB SET DVB.DVB_STATUS = CASE WHEN EXISTS (SELECT 1 FROM ACCOUNTPAYABLE ACP "
    "WHERE ACP.DVB_ID = DVB.DVB_ID AND ACP.ACP_STATUS <> 'I' AND ACP.ACP_DATEPAYMENT IS NULL) "
    "THEN 'O' ELSE 'P' END WHERE DVB.DVB_ID = :DVB";

// Each payable in its own transaction, through statements prepared once: `change`
// (its one parameter list for the payable `id`) and, when the payable belongs to a
// purchase invoice, the invoice's status.
OutcomeWith<PayableRunReport> Run(DbConnection& db, const QList<int>& ids, const QString& logText, const QString& change,
                                  const std::function<QVariantMap(int id)>& params)
{
    // The statements are prepared outside the try, so an error raised here ends the whole run and
    // reaches the caller, unlike one raised for a single payable.
    PayableRunReport report;
    DbStatement step = db.prepare(change);
    DbStatement invoice = db.prepare(QString::fromLatin1(kInvoiceStatus));
    DbStatement owner = db.prepare(QStringLiteral("SELECT DVB_ID FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID"));
    for (int id : ids) {
        try {
            DbTransaction tx = db.begin();
            // The WHERE clause of `change` decides whether the payable qualifies. Zero rows means
            // it does not, or is not there: the id counts neither as done nor as a failure. An id
            // listed twice is skipped the second time, since the first pass has already moved it
            // out of the clause.
            if (step.execute(tx, params(id)) == 0) {
                tx.rollback();
                continue;
            }
            const DbResult dvb = owner.query(tx, QVariantList{id});
            // Runs after the change in the same transaction, so the status counts this payable in
            // its new state. With three live instalments and two paid, settling the third gives
            // 'P'; reversing one of them later gives 'O' again.
            if (!dvb.isEmpty() && !dvb.value(0, 0).isNull())
                invoice.execute(tx, QVariantList{dvb.value(0, 0)});
            tx.commit();
            ++report.done;
        } catch (const DbError& e) {
            WriteLog(logText + QString::number(id));
            report.failures << QStringLiteral("%1: %2").arg(id).arg(e.message());
        }
    }
    // An empty list ends here too, as does one in which no payable qualified.
    if (report.done == 0 && report.failures.isEmpty()) {
        Outcome none = Outcome::NothingToDo();
        none.message = QStringLiteral("Nenhum a registro baixado");
        return {none, report};
    }
    // One failure is enough for this outcome even when others were committed: three qualifying ids
    // with one error give done = 2 and one entry in failures.
    if (!report.failures.isEmpty())
        return {Outcome::Failure(QStringLiteral("%1 título(s) não puderam ser gravados.").arg(report.failures.size()),
                                 report.failures.join(QLatin1Char('\n'))),
                report};
    return {Outcome::Success(), report};
}

} // namespace

Outcome CheckPayableSettlementInput(DbConnection& db, const PayableSettlementInput& in)
{
    if (!in.paidOn.isValid())
        return Outcome::Refusal(QStringLiteral("ACP_DATEPAYMENT"), QStringLiteral("A Data de Pagamento deve ser preenchido!"));
    // 0 skips the lookup, because payment form and bank account are optional; the operation type
    // below is required, so 0 is refused before its own lookup.
    if (in.paymentId && !Exists(db, "SELECT COUNT(*) FROM PAYMENT WHERE PAY_ID = :ID", in.paymentId))
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("Forma de Pagamento invalida!"));
    if (in.bankAccountId && !Exists(db, "SELECT COUNT(*) FROM BANK WHERE BAN_ID = :ID", in.bankAccountId))
        return Outcome::Refusal(QStringLiteral("BAN_ID"), QStringLiteral("Conta Bancária invalida!"));
    if (!in.operationType)
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo de operação deve ser preenchido!"));
    if (!Exists(db, "SELECT COUNT(*) FROM TYPEOPERATION WHERE TPT_ID = :ID", in.operationType))
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O campo Tipo de Operação é inválido"));
    return Outcome::Success();
}

OutcomeWith<PayableRunReport> SettlePayables(DbConnection& db, const QList<int>& payableIds,
                                             const PayableSettlementInput& in, int userId)
{
    const Outcome checked = CheckPayableSettlementInput(db, in);
    if (!checked.ok())
        return {checked};
    // The values shared by all payables of the run. A missing payment form is sent as NULL and
    // empties PAY_ID, while a NULL bank account lets COALESCE(:BAN, BAN_ID) keep the stored one.
    const QVariantMap common{{QStringLiteral("USU"), userId}, {QStringLiteral("NOTE"), in.note},
                             {QStringLiteral("TPT"), in.operationType},
                             {QStringLiteral("PAY"), in.paymentId ? QVariant(in.paymentId) : QVariant()},
                             {QStringLiteral("PAID"), in.paidOn},
                             {QStringLiteral("BAN"), in.bankAccountId ? QVariant(in.bankAccountId) : QVariant()}};
    // NULL amounts count as 0: value 100, nothing paid yet, surcharge 5 and discount 2 store 103.
    // The lambda borrows `common`, which outlives it because Run has finished by the time this
    // function returns.
    return Run(db, payableIds, QStringLiteral("Erro ao Baixar Titulo "),
               QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_DATEREDUCTION = CURRENT_DATE, "
                              "ACP_VALUEDOWNLOADED = COALESCE(ACP_VALUE, 0) - COALESCE(ACP_VALUEDOWNLOADED, 0) "
                              "+ COALESCE(ACP_VALUEACRESC, 0) - COALESCE(ACP_VALUEDISCOUNT, 0), "
                              "USU_ID = :USU, ACP_NOTE = :NOTE, TPT_ID = :TPT, PAY_ID = :PAY, ACP_DATEPAYMENT = :PAID, "
                              "BAN_ID = COALESCE(:BAN, BAN_ID) "
                              "WHERE ACP_ID = :ID AND ACP_STATUS = 'O' AND ACP_DATEPAYMENT IS NULL"),
               [&common](int id) {
                   QVariantMap p = common;
                   p.insert(QStringLiteral("ID"), id);
                   return p;
               });
}

OutcomeWith<PayableRunReport> ReversePayables(DbConnection& db, const QList<int>& payableIds)
{
    // Only the payment date and the paid value are put back; user, note, operation type, payment
    // form, bank account and ACP_DATEREDUCTION stay as the settlement left them.
    return Run(db, payableIds, QStringLiteral("Erro ao Estornar Titulo "),
               QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = NULL, ACP_VALUEDOWNLOADED = 0 "
                              "WHERE ACP_ID = :ID AND ACP_DATEPAYMENT IS NOT NULL"),
               [](int id) { return QVariantMap{{QStringLiteral("ID"), id}}; });
}

} // namespace finance
