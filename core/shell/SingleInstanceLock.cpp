#include "core/shell/SingleInstanceLock.h"

#include "core/base/MessageBox.h"
#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {
// The holder ran on this machine and its process no longer exists (a crash, a kill).
bool ownerIsGone(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    if (host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
} // namespace

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder)
{
    const QString dir = folder.isEmpty() ? ProgramDir() : folder;
    QDir().mkpath(dir);
    m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a dead owner makes the lock stale, never its age: a copy may run for weeks.
    m_lock->setStaleLockTime(0);
    m_acquired = m_lock->tryLock(0);
    if (!m_acquired && ownerIsGone(*m_lock) && m_lock->removeStaleLockFile())
        m_acquired = m_lock->tryLock(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_acquired)
        m_lock->unlock();
}

bool CheckSingleInstance(const SingleInstanceLock& lock)
{
    if (lock.acquired())
        return true;
    ShowMessageBox(QStringLiteral("O Tivra já está em execução!!! "), QStringLiteral("Tivra"), mkInformation);
    return false;
}
