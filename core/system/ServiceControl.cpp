#include "core/system/ServiceControl.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/fbservice/FbServiceAddress.h"
#include "platform/fbservice/FbServiceError.h"
#include "platform/fbservice/FbShutdown.h"

namespace {

// The whole call, shut-down grace time included: a server that does not answer must
// not hold the screen for long.
constexpr int kTotalTimeoutMs = (kServiceShutdownGraceSeconds + 25) * 1000;

enum class Action { Shutdown, Online };

// The services manager to talk to. "LocalHost" is where the work runs when it runs on
// the server itself; from any other machine that is the wrong server, so it stands
// for the database's own manager, port included. Another machine named keeps the
// port the database text names.
QString managerOnMachine(const QString& machine, const QString& databaseManager)
{
    QString host = machine.trimmed();
    if (host.compare(QLatin1String("LocalHost"), Qt::CaseInsensitive) == 0)
        return databaseManager;
    const QString databaseHost = databaseManager.section(QLatin1Char(':'), 0, 0);
    const qsizetype slash = databaseHost.indexOf(QLatin1Char('/'));
    if (slash >= 0 && !host.contains(QLatin1Char('/')))
        host += databaseHost.mid(slash);
    return host + QStringLiteral(":service_mgr");
}

bool run(Action action, const QString& manager, const QString& path, QString* error)
{
    try {
        if (action == Action::Shutdown)
            FbShutdownDatabase(manager, path, Config().User_Name, Config().Password, kServiceShutdownGraceSeconds,
                               kTotalTimeoutMs);
        else
            FbBringDatabaseOnline(manager, path, Config().User_Name, Config().Password, kTotalTimeoutMs);
        return true;
    } catch (const FbServiceError& e) {
        if (error)
            *error = e.message().simplified();
        return false;
    }
}

bool serviceAction(Action action, const QString& machine, const QString& serviceName, const QString& database)
{
    if (machine.trimmed().isEmpty() || serviceName.trimmed().isEmpty())
        return false;
    const FbServiceAddress address = ServiceAddressFor(database);
    if (address.embedded)
        return true; // embedded (or no database): no server holds it
    QString error;
    const QString manager = managerOnMachine(machine, address.manager);
    if (run(action, manager, address.path, &error))
        return true;
    WriteLog((action == Action::Shutdown ? QStringLiteral("Erro ao desligar o banco de dados ")
                                         : QStringLiteral("Erro ao religar o banco de dados "))
             + database.trimmed() + QStringLiteral(" em ") + manager.section(QLatin1Char(':'), 0, 0) + QStringLiteral(": ")
             + error);
    return false;
}

} // namespace

bool ShutdownDatabase(const QString& manager, const QString& path, QString* error)
{
    return run(Action::Shutdown, manager, path, error);
}

bool BringDatabaseOnline(const QString& manager, const QString& path, QString* error)
{
    return run(Action::Online, manager, path, error);
}

bool ServiceStop(const QString& machine, const QString& serviceName, const QString& database)
{
    return serviceAction(Action::Shutdown, machine, serviceName, database);
}

bool ServiceStart(const QString& machine, const QString& serviceName, const QString& database)
{
    return serviceAction(Action::Online, machine, serviceName, database);
}
