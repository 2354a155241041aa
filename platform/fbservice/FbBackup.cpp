/*
 * Runs a backup or a restore from start to finish: it resolves the database text to a manager and
 * a path, attaches, starts the action, drains its output and detaches. Errors found in the output
 * are thrown only after the last line. If anything throws earlier, the FbService object lets go of
 * the connection as it is destroyed.
 */
#include "platform/fbservice/FbBackup.h"

#include "platform/fbservice/FbService.h"
#include "platform/fbservice/FbServiceAddress.h"
#include "platform/fbservice/FbServiceError.h"

#include <QFileInfo>

namespace {

// gbak reports its failure in its output; the manager also raises it with the next
// query, but an output line is the last word on older servers.
bool isErrorLine(const QString& line)
{
    return line.startsWith(QLatin1String("gbak: ERROR:")) || line.startsWith(QLatin1String("gbak:ERROR:"));
}

// Reads until the action ends, because starting it does not wait for its result. Error lines are
// gathered as well as passed on, so the caller sees the full output before the exception; "gbak:
// ERROR:no file" adds "no file" to its message.
void drain(FbService& svc, const FbServiceProgress& progress)
{
    QStringList errors;
    QString line;
    for (;;) {
        switch (svc.nextLine(&line)) {
        case FbService::Read::Line:
            if (isErrorLine(line))
                errors << line.mid(line.indexOf(QLatin1String("ERROR:")) + 6).trimmed();
            if (progress.line)
                progress.line(line);
            break;
        case FbService::Read::Waiting:
            if (progress.idle)
                progress.idle();
            break;
        case FbService::Read::End:
            if (!errors.isEmpty())
                throw FbServiceError(errors.join(QLatin1Char('\n')));
            return;
        }
    }
}

} // namespace

void FbBackupDatabase(const QString& database, const QString& backupFile, const QString& user,
                      const QString& password, const FbServiceProgress& progress)
{
    const FbServiceAddress address = ServiceAddressFor(database);
    // Checked before attaching, so a text without a path never reaches a manager.
    if (address.path.isEmpty())
        throw FbServiceError(QStringLiteral("no database to back up"));
    FbService svc;
    svc.attach(address.manager, user, password);
    svc.startBackup(address.path, backupFile);
    drain(svc, progress);
    svc.detach();
    // Only an embedded run is checked on the local disk; otherwise the file name belongs to the
    // server's machine and would mean nothing here.
    if (address.embedded) {
        const QFileInfo written(backupFile);
        if (!written.exists() || written.size() == 0)
            throw FbServiceError(QStringLiteral("the backup file %1 was not written").arg(backupFile));
    }
}

void FbRestoreDatabase(const QString& backupFile, const QString& database, const QString& user,
                       const QString& password, bool replace, const FbServiceProgress& progress)
{
    const FbServiceAddress address = ServiceAddressFor(database);
    if (address.path.isEmpty())
        throw FbServiceError(QStringLiteral("no database to restore into"));
    FbService svc;
    svc.attach(address.manager, user, password);
    svc.startRestore(backupFile, address.path, replace);
    drain(svc, progress);
    svc.detach();
}
