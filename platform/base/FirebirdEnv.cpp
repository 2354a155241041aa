/*
 * Gives the process an embedded Firebird engine that several programs can share, and tells when
 * that engine is stuck or stopping. EnsureEmbeddedFirebird comes first: it builds the root, sets
 * the environment variables the engine reads and takes the lock folder. CheckEmbeddedEngine then
 * creates a scratch database on a separate thread and waits for that or a stop signal, whichever
 * comes first. The lock folder's state is guarded by one mutex and the engine check's by another.
 * The shutdown callbacks run on the engine's side, so they only pass the signal on.
 */
#include "platform/base/FirebirdEnv.h"

#include "platform/base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>

#include <firebird/Interface.h>
#include <ibase.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Every program of the folder holds this file shared for as long as it runs; one that
// gets it exclusively knows that no program of the folder is alive.
const char* const kHoldersFile = "tivra-programs.lock";

// fd doubles as the flag for "held": it is set only once the shared lock is obtained, so a failed
// attempt leaves it at -1 and a later call tries again.
struct HeldLockFolder {
    QString folder;
    QStringList cleared;
    int fd = -1; // kept open until the process ends: the hold
};

// Callers hold envMutex() while they use the returned reference.
HeldLockFolder& heldLockFolder()
{
    static HeldLockFolder held;
    return held;
}

std::mutex& envMutex()
{
    static std::mutex m;
    return m;
}

// A stop signal, told to whoever waits for the engine check.
std::mutex g_engineMutex;
std::condition_variable g_engineEvent;
// Never reset: after a stop signal, a check that has no answer yet returns Stopped without
// waiting.
bool g_engineStopRequested = false;

// Returns 0 so that the shutdown is not held back; the callback only wakes the waiting check.
int noteStopRequest(const int reason, const int, void*)
{
    if (reason == fb_shutrsn_signal) {
        std::lock_guard<std::mutex> guard(g_engineMutex);
        g_engineStopRequested = true;
        g_engineEvent.notify_all();
    }
    return 0;
}

// Whether a process that this one may look at maps a file of `folder`: the engine
// keeps its shared lock files mapped while it uses them, whoever started it.
bool mappedByALiveProcess(const QString& folder)
{
    // The closing slash keeps a sibling from matching: ".../lock/" is not found in
    // ".../lock2/file".
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        // /proc also has folders that are no processes, such as "sys"; only names that are numbers
        // count.
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains(prefix))
            return true;
    }
    return false;
}

// Tries for the exclusive lock without waiting. If it is granted, no other holder is alive and
// leftovers may be cleared; if not, nothing is touched. Either way it ends with the shared lock,
// which tells later programs that this one is running.
bool takeLockFolder(const QString& folder, QString* error)
{
    HeldLockFolder& held = heldLockFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // O_CLOEXEC matters because a flock belongs to the open file, not to the process: a started
    // program that inherited the descriptor would keep the hold after this one has ended.
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kHoldersFile)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the holders of %1").arg(folder);
        return false;
    }
    QFileInfoList left;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Hidden and System make the list complete, with dot files, sockets and dangling links.
        left = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // The holders file must stay. Were it removed, the next program would create and lock a
        // new file while this one holds the old, and neither would see the other.
        left.removeIf([](const QFileInfo& item) { return item.fileName() == QLatin1String(kHoldersFile); });
        if (!left.isEmpty() && mappedByALiveProcess(folder))
            left.clear();
    }
    for (const QFileInfo& item : std::as_const(left)) {
        // isDir() follows links, so a link to a folder is removed as a link and the contents of
        // its target are left alone.
        const bool removed = item.isDir() && !item.isSymLink() ? QDir(item.absoluteFilePath()).removeRecursively()
                                                               : QFile::remove(item.absoluteFilePath());
        if (removed)
            held.cleared << item.fileName();
    }
    // Shared from here on; this waits while another holder clears the folder.
    while (::flock(fd, LOCK_SH) != 0) {
        // An interrupted wait is simply repeated; any other error gives up the descriptor.
        if (errno != EINTR) {
            ::close(fd);
            if (error)
                *error = QStringLiteral("cannot hold %1").arg(folder);
            return false;
        }
    }
    held.fd = fd;
    held.folder = folder;
    return true;
}

// Runs on the engine's own shutdown thread.
int quitOnSignal(const int reason, const int, void*)
{
    // exit() is queued to the application's own thread, because this one belongs to the engine.
    // Without an application object there is nothing to end.
    if (reason == fb_shutrsn_signal)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return 0;
}

} // namespace

void QuitApplicationOnEngineSignal()
{
    // The static initialiser runs once even with several threads calling, so the callback is not
    // registered twice.
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, quitOnSignal, fb_shut_finish, nullptr) == 0;
    }();
    Q_UNUSED(registered);
}

void StopEmbeddedEngine()
{
    // The reason given is not fb_shutrsn_signal, so neither callback here takes this for a stop
    // signal and the application goes on.
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

QString InstalledFirebirdDir()
{
    const QStringList candidates = {
        QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"),
        QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0"),
        QStringLiteral("/usr/lib/firebird/3.0"),
        QStringLiteral("/opt/firebird"),
    };
    // The first candidate that has the engine plugin itself wins; a folder without it does not
    // count as an installation.
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/plugins/libEngine12.so")))
            return c;
    return QString();
}

// Can be run again on an existing root: links and configuration that are already right are left as
// they are, so programs using the root are not disturbed.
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
        // exists() follows the link and is false for a dangling one, for instance after the engine
        // moved, so isSymLink() has to be asked as well.
        if (fi.exists() || fi.isSymLink())
            QFile::remove(link);
        // An entry the installation does not have is skipped and is no error.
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
        // The file may still be open for reading from the comparison, and a QFile cannot be opened
        // twice.
        f.close();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wanted) != wanted.size()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(conf);
            return false;
        }
    }
    f.close();
    const QString plugins = root.filePath(QStringLiteral("plugins.conf"));
    // Copied only when absent, so an existing plugins.conf keeps its content.
    if (!QFileInfo::exists(plugins))
        QFile::copy(installed + QStringLiteral("/plugins.conf"), plugins);
    return true;
}

bool EnsureEmbeddedFirebird(QString* error)
{
    std::lock_guard<std::mutex> guard(envMutex());
    // A FIREBIRD that is already set skips the preparation altogether. That is also the case of a
    // program started by one that ran this, as it inherits the variables.
    if (qEnvironmentVariableIsEmpty("FIREBIRD")) {
        const QString root = ProgramFile(QStringLiteral("firebird"));
        if (!PrepareFirebirdRoot(root, error))
            return false;
        if (::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1) != 0)
            return false;
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")
            && ::setenv("FIREBIRD_LOCK", QFile::encodeName(root + QStringLiteral("/lock")).constData(), 1) != 0)
            return false;
    }
    // The folder is taken only where it is a root's own (this one's or, for a program
    // another one started, its parent's): a folder the environment names elsewhere may
    // be shared with anything.
    const QString root = QDir::cleanPath(qEnvironmentVariable("FIREBIRD"));
    const QString lock = QDir::cleanPath(qEnvironmentVariable("FIREBIRD_LOCK"));
    // With FIREBIRD at /x/firebird, only /x/firebird/lock is taken. cleanPath() above removes
    // differences such as a closing slash. Once held, later calls fall through to true.
    if (heldLockFolder().fd < 0 && !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && lock == root + QStringLiteral("/lock"))
        return takeLockFolder(lock, error);
    return true;
}

QString EngineLockFolder()
{
    std::lock_guard<std::mutex> guard(envMutex());
    return heldLockFolder().folder;
}

QStringList ClearedEngineLockFiles()
{
    std::lock_guard<std::mutex> guard(envMutex());
    return heldLockFolder().cleared;
}

EngineCheck CheckEmbeddedEngine(int waitSeconds, QString* detail)
{
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, noteStopRequest, fb_shut_preproviders, nullptr) == 0;
    }();
    Q_UNUSED(registered);
    struct Work {
        bool done = false;
        bool ok = false;
        QString error;
    };
    // Shared with the thread, which may outlive this call when the time runs out and still write
    // its result.
    auto work = std::make_shared<Work>();
    // Process id and random number keep the name unique, as creating a database fails when the
    // file exists.
    const QString probe = QStringLiteral("%1/tivra-engine-check-%2-%3.fdb")
                              .arg(QDir::tempPath())
                              .arg(QCoreApplication::applicationPid())
                              .arg(QRandomGenerator::global()->generate());
    // A thread that the engine keeps for ever is left to the end of the process.
    std::thread([work, probe] {
        QString error;
        const bool ok = CreateFirebirdDatabase(probe, QStringLiteral("SYSDBA"), QString(), &error, ForcedWrites::Off);
        QFile::remove(probe);
        // Locked only for the result. Held during the creation, the mutex would block the waiting
        // side and the stop callback along with a stuck engine.
        std::lock_guard<std::mutex> guard(g_engineMutex);
        work->done = true;
        work->ok = ok;
        work->error = error;
        g_engineEvent.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(g_engineMutex);
    // The predicate also covers an answer or signal that came before the wait began. A negative
    // time counts as 0.
    g_engineEvent.wait_for(lock, std::chrono::seconds(std::max(0, waitSeconds)),
                           [&] { return work->done || g_engineStopRequested; });
    // Asked first, so an answer that came together with a stop signal is reported as the answer.
    if (work->done) {
        if (!work->ok && detail)
            *detail = work->error;
        return work->ok ? EngineCheck::Answered : EngineCheck::Failed;
    }
    return g_engineStopRequested ? EngineCheck::Stopped : EngineCheck::NoAnswer;
}

bool CreateFirebirdDatabase(const QString& database, const QString& user, const QString& password, QString* error,
                            ForcedWrites forcedWrites)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    // Turns an error status of the calls below into an FbException, so no call needs a check of
    // its own.
    ThrowStatusWrapper status(st);
    // Declared outside the try block and null at first, so the clean-up below releases just what
    // was obtained before a failure.
    IXpbBuilder* dpb = nullptr;
    IProvider* prov = nullptr;
    bool ok = false;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        const QByteArray u = user.toUtf8(), p = password.toUtf8();
        // An empty user or password is left out of the parameters instead of being sent as an
        // empty one.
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
        // A successful detach also releases the attachment, so it has no release of its own. An
        // error here still counts as a failure, as ok is set afterwards.
        att->detach(&status);
        ok = true;
    } catch (const FbException& e) {
        char buf[1024];
        master->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
        if (error)
            *error = QString::fromUtf8(buf);
    }
    // Reached on success and failure alike. The status goes last, since the wrapper works on it.
    if (prov)
        prov->release();
    if (dpb)
        dpb->dispose();
    st->dispose();
    return ok;
}
