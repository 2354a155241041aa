/*
 * Counts wrong passwords per key and turns them into waiting times. A caller asks lockedMinutes
 * before it checks a password, then reports the result through failed or succeeded. An entry
 * outlives its lock, so the lock count keeps growing until a success or a reset removes it.
 */
#include "core/logon/LogonThrottle.h"

#include "core/base/DayLog.h"

#include <algorithm>

int LogonThrottle::lockedMinutes(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || !it->until.isValid())
        return 0;
    const qint64 seconds = now().secsTo(it->until);
    // Adding 59 before the division rounds up: 60 seconds give 1 minute, 61 give 2, and a running
    // lock is not reported as 0.
    return seconds > 0 ? int((seconds + 59) / 60) : 0;
}

void LogonThrottle::failed(const QString& key, const QString& what)
{
    Entry& e = m_entries[key];
    if (++e.failures < kFreeAttempts)
        return;
    // Successive locks last 1, 2, 4, 8 and 16 minutes, then 32 is cut to 30. The inner limit of 10
    // keeps the shift within int however many locks pile up.
    const int minutes = std::min(kLongestLockMinutes, kFirstLockMinutes << std::min(e.locks, 10));
    ++e.locks;
    e.until = now().addSecs(qint64(minutes) * 60);
    WriteLog(QStringLiteral("%1: bloqueio de %2 minuto(s) após %3 senha(s) inválida(s)").arg(what).arg(minutes).arg(e.failures));
    // The next lock needs one failure only: after a lock, every further wrong guess
    // costs a longer wait.
    e.failures = kFreeAttempts - 1;
}

void LogonThrottle::succeeded(const QString& key)
{
    m_entries.remove(key);
}

void LogonThrottle::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void LogonThrottle::reset()
{
    m_entries.clear();
}

QDateTime LogonThrottle::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

LogonThrottle& Throttle()
{
    static LogonThrottle throttle;
    return throttle;
}

QString LogonThrottleKey(const QString& login)
{
    return QStringLiteral("login:") + login.trimmed().toUpper();
}

QString SupervisorThrottleKey(const QString& userLogin)
{
    return QStringLiteral("supervisor:") + userLogin.trimmed().toUpper();
}

QString LockedLogonText(int minutes)
{
    return QStringLiteral("Usuário bloqueado por excesso de tentativas. Tente novamente em %1 minuto(s).").arg(minutes);
}

QString LockedSupervisorText(int minutes)
{
    return QStringLiteral("Senha de Supervisor bloqueada por excesso de tentativas. Tente novamente em %1 minuto(s).")
        .arg(minutes);
}
