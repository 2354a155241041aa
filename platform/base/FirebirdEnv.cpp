#include "platform/base/FirebirdEnv.h"

#include "platform/base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdlib>

namespace {

// Runs on the engine's own shutdown thread.
int quitOnSignal(const int reason, const int, void*)
{
    if (reason == fb_shutrsn_signal)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return 0;
}

} // namespace

void QuitApplicationOnEngineSignal()
{
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, quitOnSignal, fb_shut_finish, nullptr) == 0;
    }();
    Q_UNUSED(registered);
}

QString InstalledFirebirdDir()
{
    const QStringList candidates = {
        QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"),
        QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0"),
        QStringLiteral("/usr/lib/firebird/3.0"),
        QStringLiteral("/opt/firebird"),
    };
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/plugins/libEngine12.so")))
            return c;
    return QString();
}

bool PrepareFirebirdRoot(const QString& rootDir, QString* error)
{
    const QString installed = InstalledFirebirdDir();
    if (installed.isEmpty()) {
        if (error)
            *error = QStringLiteral("Firebird 3 engine not found (install firebird3.0-server-core)");
        return false;
    }
    QDir root(rootDir);
    if (!root.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(rootDir);
        return false;
    }
    for (const char* name : {"plugins", "intl", "firebird.msg", "UDF"}) {
        const QString target = installed + QLatin1Char('/') + QLatin1String(name);
        const QString link = root.filePath(QLatin1String(name));
        const QFileInfo fi(link);
        if (fi.isSymLink() && fi.symLinkTarget() == target)
            continue;
        if (fi.exists() || fi.isSymLink())
            QFile::remove(link);
        if (QFileInfo::exists(target) && !QFile::link(target, link)) {
            if (error)
                *error = QStringLiteral("cannot link %1").arg(link);
            return false;
        }
    }
    const QString conf = root.filePath(QStringLiteral("firebird.conf"));
    const QByteArray wanted =
        "# Written by Tivra: Classic mode lets several programs share one database file.\n"
        "ServerMode = Classic\n"
        "DefaultDbCachePages = 2048\n";
    QFile f(conf);
    if (!f.exists() || (f.open(QIODevice::ReadOnly) && f.readAll() != wanted)) {
        f.close();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wanted) != wanted.size()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(conf);
            return false;
        }
    }
    f.close();
    const QString plugins = root.filePath(QStringLiteral("plugins.conf"));
    if (!QFileInfo::exists(plugins))
        QFile::copy(installed + QStringLiteral("/plugins.conf"), plugins);
    return true;
}

bool EnsureEmbeddedFirebird(QString* error)
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return true;
    const QString root = ProgramFile(QStringLiteral("firebird"));
    if (!PrepareFirebirdRoot(root, error))
        return false;
    return ::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1) == 0;
}

bool CreateFirebirdDatabase(const QString& database, const QString& user, const QString& password, QString* error,
                            ForcedWrites forcedWrites)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    ThrowStatusWrapper status(st);
    IXpbBuilder* dpb = nullptr;
    IProvider* prov = nullptr;
    bool ok = false;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        const QByteArray u = user.toUtf8(), p = password.toUtf8();
        if (!u.isEmpty())
            dpb->insertString(&status, isc_dpb_user_name, u.constData());
        if (!p.isEmpty())
            dpb->insertString(&status, isc_dpb_password, p.constData());
        dpb->insertInt(&status, isc_dpb_page_size, 16384);
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&status, isc_dpb_force_write, forcedWrites == ForcedWrites::On ? 1 : 0);
        const QByteArray file = QFile::encodeName(database);
        prov = master->getDispatcher();
        IAttachment* att = prov->createDatabase(&status, file.constData(), dpb->getBufferLength(&status),
                                                dpb->getBuffer(&status));
        att->detach(&status);
        ok = true;
    } catch (const FbException& e) {
        char buf[1024];
        master->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
        if (error)
            *error = QString::fromUtf8(buf);
    }
    if (prov)
        prov->release();
    if (dpb)
        dpb->dispose();
    st->dispose();
    return ok;
}
