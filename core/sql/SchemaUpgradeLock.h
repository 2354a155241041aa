#pragma once
// One schema upgrade at a time per database, across programs and machines. The
// upgrader reserves the table UPGRADELOCK for protected writing in a transaction of an
// attachment of its own and keeps it until it is done; a second upgrader waits for
// the reservation a bounded time and gives up. Nothing is written: the transaction
// ends in a rollback, and a program that dies lets the server end it.
// One thread at a time; never throws (failures come back as false with the reason).

#include "platform/db/DbConnection.h"

#include <QString>

// The table that is reserved; an empty table with the date column every table has.
inline const QString kUpgradeLockTable = QStringLiteral("UPGRADELOCK");

class SchemaUpgradeLock final
{
public:
    SchemaUpgradeLock() = default;
    ~SchemaUpgradeLock();
    SchemaUpgradeLock(const SchemaUpgradeLock&) = delete;
    SchemaUpgradeLock& operator=(const SchemaUpgradeLock&) = delete;

    // Attaches with `params` (creating the table when it is missing) and takes the
    // lock, waiting up to `waitSeconds` (0: not at all) for another upgrader. False
    // when it could not: busy() tells whether someone else holds it, `error` why.
    bool acquire(const DbConnectionParams& params, int waitSeconds, QString* error = nullptr);
    void release() noexcept;
    bool held() const;
    bool busy() const { return m_busy; }

    // True when another upgrader holds the lock at this moment (asked without waiting).
    static bool HeldElsewhere(const DbConnectionParams& params);

private:
    DbConnection m_db;
    DbTransaction m_tx;
    bool m_busy = false;
};
