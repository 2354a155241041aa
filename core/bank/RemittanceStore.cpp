/*
 * Takes the next remittance number of an account from the database and saves a run's file under
 * it. SaveRemittance checks the run and the folder first, because a number once taken is not given
 * back when a later step fails.
 */
#include "core/bank/RemittanceStore.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"

#include <QDir>

OutcomeWith<int> NextRemittanceNumber(DbConnection& db, int bankAccountId)
{
    const QString failed = QStringLiteral("Não foi possível numerar a remessa da conta %1.").arg(bankAccountId);
    try {
        // One statement raises and reads the number, so two callers cannot get the same one. A
        // null counter counts as 0 and gives 1; an unknown account updates no row and ends as
        // Missing.
        const QVariant n = db.queryValue(
            QStringLiteral("UPDATE BANK SET BAN_REMITTANCE = COALESCE(BAN_REMITTANCE, 0) + 1 WHERE BAN_ID = :ID "
                           "RETURNING BAN_REMITTANCE"),
            {{QStringLiteral("ID"), bankAccountId}});
        if (!n.isValid() || n.isNull())
            return OutcomeWith<int>(Outcome::Missing(QStringLiteral("A conta %1 não foi encontrada.").arg(bankAccountId),
                                                     QStringLiteral("BAN_ID")));
        return OutcomeWith<int>(Outcome::Success(), n.toInt());
    } catch (const DbError& e) {
        return OutcomeWith<int>(Outcome::Failure(failed, e.message()));
    }
}

OutcomeWith<QString> SaveRemittance(DbConnection& db, int bankAccountId, const QString& folder, RemittanceRun run)
{
    if (run.boletos.empty())
        return OutcomeWith<QString>(Outcome::Refusal(QString(), QStringLiteral("Nenhum boleto para a remessa; nada foi gravado.")));
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return OutcomeWith<QString>(
            Outcome::Failure(QStringLiteral("Não foi possível criar a pasta %1; nada foi gravado.").arg(folder)));
    const OutcomeWith<int> number = NextRemittanceNumber(db, bankAccountId);
    if (!number.ok())
        return OutcomeWith<QString>(number);
    // The run is a copy, so the caller's own is left unnumbered.
    run.sequence = number.value;
    const OutcomeWith<QByteArray> bytes = BuildRemittance(run);
    if (!bytes.ok())
        return OutcomeWith<QString>(bytes);
    const QString path = QDir(folder).filePath(RemittanceFileName(run.generated.date(), run.bank.profile.number, run.sequence));
    const Outcome written = WriteRemittanceFile(path, bytes.value);
    return OutcomeWith<QString>(written, written.ok() ? path : QString());
}
