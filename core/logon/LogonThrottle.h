#pragma once
// Repeated wrong passwords: after kFreeAttempts failures in a row a login (or the
// supervisor check of one user) is locked for a while, and each lock that follows
// without a success in between lasts twice as long, up to kLongestLockMinutes. A lock
// is written to the day log. Unknown logins count like known ones, so the answer says
// nothing about which logins exist. Kept in the memory of the program, one instance
// per process (Throttle()); UI thread only; never throws.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

class LogonThrottle final
{
public:
    static constexpr int kFreeAttempts = 5;
    static constexpr int kFirstLockMinutes = 1;
    static constexpr int kLongestLockMinutes = 30;

    using Clock = std::function<QDateTime()>;

    // Whole minutes (rounded up) the key must still wait; 0 when it may try.
    int lockedMinutes(const QString& key) const;
    // A wrong password for the key; `what` names it in the day-log line of a lock
    // ("Log-on de MARIA", "Senha de supervisor de MARIA").
    void failed(const QString& key, const QString& what);
    void succeeded(const QString& key);

    // For tests: the clock (empty: the system's) and a clean slate.
    void setClock(Clock clock);
    void reset();

private:
    struct Entry {
        int failures = 0;
        int locks = 0;
        QDateTime until;
    };
    QDateTime now() const;

    QHash<QString, Entry> m_entries;
    Clock m_clock;
};

LogonThrottle& Throttle();

// The key of a login as typed (trimmed, upper case, as the fields give it).
QString LogonThrottleKey(const QString& login);
QString SupervisorThrottleKey(const QString& userLogin);

// "Usuário bloqueado por excesso de tentativas. Tente novamente em N minuto(s)."
QString LockedLogonText(int minutes);
QString LockedSupervisorText(int minutes);
