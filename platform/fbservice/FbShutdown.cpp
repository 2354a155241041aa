#include "platform/fbservice/FbShutdown.h"

#include "platform/fbservice/FbService.h"
#include "platform/fbservice/FbServiceError.h"

#include <QDeadlineTimer>

namespace {

// The action has no output; the manager answers its end (or raises its error) with
// the query that finds nothing more to read.
void waitForEnd(FbService& svc, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (svc.nextLine(nullptr) != FbService::Read::End) {
        if (deadline.hasExpired())
            throw FbServiceError(QStringLiteral("o servidor não concluiu a operação no tempo limite"));
    }
}

} // namespace

void FbShutdownDatabase(const QString& manager, const QString& path, const QString& user, const QString& password,
                        int graceSeconds, int timeoutMs)
{
    FbService svc;
    svc.attach(manager, user, password);
    svc.startShutdown(path, graceSeconds);
    waitForEnd(svc, timeoutMs);
    svc.detach();
}

void FbBringDatabaseOnline(const QString& manager, const QString& path, const QString& user, const QString& password,
                           int timeoutMs)
{
    FbService svc;
    svc.attach(manager, user, password);
    svc.startOnline(path);
    waitForEnd(svc, timeoutMs);
    svc.detach();
}
