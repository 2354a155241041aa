/*
 * Splits a saved payable into instalments in two stages. The planner works out numbers, values,
 * due dates and paid marks without touching the database; the second function reads the payable
 * and its payment form, calls the planner and stores the result. Refusals and the numbering of new
 * rows come before the transaction, so nothing has been written when one of them ends the call.
 */
#include "finance/PayableInstalments.h"

#include "core/sql/Sequences.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTransaction.h"

namespace finance {

OutcomeWith<QList<PayableInstalment>> PlanPayableInstalments(Money total, const QDate& firstDue,
                                                             const QDate& entryDate, const InstalmentTerms& terms)
{
    // Interest and card handling are cleared for the split, so the shares are parts of the plain
    // value. The interest is added below from the caller's terms, because the first instalment
    // must stay without it.
    InstalmentTerms base = terms;
    base.count = terms.count <= 0 ? 1 : terms.count;
    base.interestPercent = Money();
    base.card = false;
    const Money cent = Money::fromUnits(100);
    // Each instalment needs at least one cent: 0.02 in 3 parts is refused, 0.03 is accepted. Zero
    // and negative values are refused as well.
    if (total <= Money() || total < cent * base.count)
        return {Outcome::Refusal(QStringLiteral("ACP_VALUE"),
                                 QStringLiteral("O valor %1 não pode ser dividido em %2 parcela(s).")
                                     .arg(total.toPlain(2))
                                     .arg(base.count))};
    const QList<Instalment> shares = SplitInstalments(total, firstDue, base);
    QList<PayableInstalment> plan;
    // Each due date builds on the previous one: from 10 March with 30 days between, 9 April and 9
    // May follow.
    QDate due = firstDue;
    for (const Instalment& share : shares) {
        PayableInstalment p;
        p.number = share.number;
        p.value = share.value;
        if (share.number > 1) {
            due = due.addDays(terms.daysBetween);
            // The interest is flat, not compounded: with shares of 100.00 and 2 percent, the
            // second and third instalments are both 102.00. The plan's sum is then higher than the
            // original value.
            if (terms.interestPercent > Money())
                p.value = share.value.mul(Money::fromInt(1) + terms.interestPercent.div(100)).rounded(2);
            // Tested for further instalments only; the first is never marked paid, even when it is
            // due on the entry day.
            p.paid = due == entryDate;
        }
        p.due = due;
        plan << p;
    }
    return {Outcome::Success(), plan};
}

Outcome GenerateInstallments(DbConnection& db, int acpId)
{
    // The left join keeps a payable without a payment form. Its terms then read as 0, which the
    // planner turns into a single instalment.
    const DbResult r = db.query(
        QStringLiteral("SELECT ACP.ACP_VALUE, ACP.ACP_DATEVENCTO, ACP.SYS_DATE, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, "
                       "PAY.PAY_PERCJROS FROM ACCOUNTPAYABLE ACP LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ACP.PAY_ID "
                       "WHERE ACP.ACP_ID = :ID"),
        {{QStringLiteral("ID"), acpId}});
    if (r.isEmpty())
        return Outcome::Missing(QStringLiteral("Lançamento %1 não encontrado.").arg(acpId));
    InstalmentTerms terms;
    terms.count = r.value(0, "PAY_QTDEPARCEL").toInt();
    terms.daysBetween = r.value(0, "PAY_INTBILLET").toInt();
    // A whole percent (an integer column).
    terms.interestPercent = Money::fromInt(r.value(0, "PAY_PERCJROS").toInt());
    const OutcomeWith<QList<PayableInstalment>> plan =
        PlanPayableInstalments(r.value(0, "ACP_VALUE").value<Money>(), r.value(0, "ACP_DATEVENCTO").toDate(),
                               r.value(0, "SYS_DATE").toDate(), terms);
    if (!plan.ok())
        return plan;
    // The saved row already is the only instalment, so no keys are reserved and nothing is
    // written.
    if (plan.value.size() == 1)
        return Outcome::Success();
    bool ok = false;
    // The first instalment keeps the payable's own key, so one key fewer than the plan's size is
    // needed. For three instalments and a first key of 501, the new rows get 501 and 502.
    const int first = NextSequenceBlock(db, QStringLiteral("ACP_ID"), int(plan.value.size()) - 1, &ok);
    if (!ok)
        return Outcome::Failure(QStringLiteral("Não foi possível numerar as parcelas."));
    try {
        // The reduced value and the new rows must be stored together; otherwise the payable would
        // be left with its first share and the rest of the debt would be missing.
        DbTransaction tx = db.begin();
        const QVariantMap id{{QStringLiteral("ID"), acpId}};
        tx.execute(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_VALUE = :VAL WHERE ACP_ID = :ID"),
                   {{QStringLiteral("ID"), acpId}, {QStringLiteral("VAL"), QVariant::fromValue(plan.value[0].value)}});
        int key = first;
        // Each new row is copied from the original payable, with its own key, number, value and
        // due date, and carries the original's key as its title number. A CASE without ELSE gives
        // NULL, so an unpaid instalment has neither payment date nor paid amount.
        for (const PayableInstalment& p : plan.value.mid(1)) {
            tx.execute(QStringLiteral(
                           "INSERT INTO ACCOUNTPAYABLE (ACP_ID, COP_ID, PAY_ID, USU_ID, ACP_DATEEMITION, SUP_ID, TPT_ID, "
                           "OCC_ID, SYS_DATE, ACP_NUMBERTIT, ACP_NUMBERPARC, ACP_STATUS, ACP_VALUEACRESC, "
                           "ACP_VALUEDISCOUNT, ACP_VALUE, ACP_DATEVENCTO, ACP_DATEPAYMENT, ACP_VALUEDOWNLOADED) "
                           "SELECT :KEY, COP_ID, PAY_ID, USU_ID, ACP_DATEEMITION, SUP_ID, TPT_ID, OCC_ID, CURRENT_DATE, "
                           "CAST(ACP_ID AS VARCHAR(15)), :PARC, 'O', 0, 0, :VAL, :DUE, "
                           "CASE WHEN :PAID = 1 THEN CURRENT_DATE END, CASE WHEN :PAID2 = 1 THEN :VAL2 END "
                           "FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID"),
                       {{QStringLiteral("KEY"), key++}, {QStringLiteral("PARC"), p.number},
                        {QStringLiteral("VAL"), QVariant::fromValue(p.value)}, {QStringLiteral("DUE"), p.due},
                        {QStringLiteral("PAID"), p.paid ? 1 : 0}, {QStringLiteral("PAID2"), p.paid ? 1 : 0},
                        {QStringLiteral("VAL2"), QVariant::fromValue(p.value)}, {QStringLiteral("ID"), acpId}});
        }
        tx.commit();
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), e.message());
    }
    return Outcome::Success();
}

} // namespace finance
