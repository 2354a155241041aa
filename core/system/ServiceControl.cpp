#include "core/system/ServiceControl.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <firebird/Interface.h>

namespace {

using namespace Firebird;

// A server that does not answer must not hold the screen for long.
constexpr int kConnectTimeoutSeconds = 10;
// The whole call, shut-down grace time included.
constexpr int kTotalTimeoutMs = (kServiceShutdownGraceSeconds + 25) * 1000;

enum class Action { Shutdown, Online };

// The services manager to talk to. "LocalHost" is where the work runs when it runs on
// the server itself; from any other machine that is the wrong server, so it stands
// for the database's own host, port included. Another machine named keeps the
// database's port.
QString managerHost(const QString& machine, const QString& databaseHost)
{
    QString host = machine.trimmed();
    if (host.compare(QLatin1String("LocalHost"), Qt::CaseInsensitive) == 0)
        return databaseHost;
    const qsizetype slash = databaseHost.indexOf(QLatin1Char('/'));
    if (slash >= 0 && !host.contains(QLatin1Char('/')))
        host += databaseHost.mid(slash);
    return host;
}

QString statusText(IUtil* util, IStatus* status)
{
    char buf[1024];
    util->formatStatus(buf, sizeof buf, status);
    return QString::fromUtf8(buf).simplified();
}

// Runs the properties action and waits until the server reports it finished.
bool runProperties(Action action, const QString& manager, const QString& path, QString* error)
{
    IMaster* master = fb_get_master_interface();
    IUtil* util = master->getUtilInterface();
    IStatus* st = master->getStatus();
    ThrowStatusWrapper status(st);
    IProvider* provider = nullptr;
    IService* service = nullptr;
    IXpbBuilder* attach = nullptr;
    IXpbBuilder* start = nullptr;
    bool ok = false;
    try {
        attach = util->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        const QByteArray user = Config().User_Name.toUtf8();
        const QByteArray password = Config().Password.toUtf8();
        if (!user.isEmpty())
            attach->insertString(&status, isc_spb_user_name, user.constData());
        if (!password.isEmpty())
            attach->insertString(&status, isc_spb_password, password.constData());
        attach->insertInt(&status, isc_spb_connect_timeout, kConnectTimeoutSeconds);

        provider = master->getDispatcher();
        const QByteArray managerName = manager.toUtf8();
        service = provider->attachServiceManager(&status, managerName.constData(), attach->getBufferLength(&status),
                                                 attach->getBuffer(&status));

        start = util->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0);
        start->insertTag(&status, isc_action_svc_properties);
        const QByteArray file = path.toUtf8();
        start->insertString(&status, isc_spb_dbname, file.constData());
        if (action == Action::Shutdown) {
            const unsigned char mode = isc_spb_prp_sm_full;
            start->insertBytes(&status, isc_spb_prp_shutdown_mode, &mode, 1);
            start->insertInt(&status, isc_spb_prp_force_shutdown, kServiceShutdownGraceSeconds);
        } else {
            const unsigned char mode = isc_spb_prp_sm_normal;
            start->insertBytes(&status, isc_spb_prp_online_mode, &mode, 1);
        }
        service->start(&status, start->getBufferLength(&status), start->getBuffer(&status));

        // The action runs on the server; its end (or its error) comes with the
        // first query that finds no more output.
        const QDeadlineTimer deadline(kTotalTimeoutMs);
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        const unsigned char receive[] = {isc_info_svc_line};
        unsigned char buffer[1024];
        for (;;) {
            if (deadline.hasExpired()) {
                if (error)
                    *error = QStringLiteral("o servidor não concluiu a operação no tempo limite");
                break;
            }
            service->query(&status, sizeof send, send, sizeof receive, receive, sizeof buffer, buffer);
            if (buffer[0] != isc_info_svc_line) {
                ok = true;
                break;
            }
            const int length = buffer[1] | (buffer[2] << 8);
            if (length == 0) {
                ok = true;
                break;
            }
        }
        service->detach(&status);
        service = nullptr;
    } catch (const FbException& e) {
        if (error)
            *error = statusText(util, e.getStatus());
        ok = false;
    }
    if (service)
        service->release();
    if (provider)
        provider->release();
    if (start)
        start->dispose();
    if (attach)
        attach->dispose();
    st->dispose();
    return ok;
}

bool serviceAction(Action action, const QString& machine, const QString& serviceName, const QString& database)
{
    if (machine.trimmed().isEmpty() || serviceName.trimmed().isEmpty())
        return false;
    QString host, path;
    if (!SplitServerDatabase(database.trimmed(), &host, &path))
        return true; // embedded (or no database): no server holds it
    QString error;
    const QString manager = managerHost(machine, host);
    if (runProperties(action, manager + QStringLiteral(":service_mgr"), path, &error))
        return true;
    WriteLog((action == Action::Shutdown ? QStringLiteral("Erro ao desligar o banco de dados ")
                                         : QStringLiteral("Erro ao religar o banco de dados "))
             + database.trimmed() + QStringLiteral(" em ") + manager + QStringLiteral(": ") + error);
    return false;
}

} // namespace

bool SplitServerDatabase(const QString& database, QString* host, QString* path)
{
    // A host is at least two characters before the first colon, with no path
    // separator except the "/port" suffix.
    static const QRegularExpression server(QStringLiteral("^([^:/\\\\]{2,}(?:/[0-9]+)?):(.+)$"));
    const QRegularExpressionMatch m = server.match(database);
    if (!m.hasMatch())
        return false;
    if (host)
        *host = m.captured(1);
    if (path)
        *path = m.captured(2);
    return true;
}

bool ShutdownDatabase(const QString& manager, const QString& path, QString* error)
{
    return runProperties(Action::Shutdown, manager, path, error);
}

bool BringDatabaseOnline(const QString& manager, const QString& path, QString* error)
{
    return runProperties(Action::Online, manager, path, error);
}

bool ServiceStop(const QString& machine, const QString& serviceName, const QString& database)
{
    return serviceAction(Action::Shutdown, machine, serviceName, database);
}

bool ServiceStart(const QString& machine, const QString& serviceName, const QString& database)
{
    return serviceAction(Action::Online, machine, serviceName, database);
}
