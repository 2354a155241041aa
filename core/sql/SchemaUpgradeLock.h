#pragma once
// One schema upgrade at a time per database, across programs and machines. The
// upgrader holds, on an attachment of its own and until it is done, a read-only
// transaction that reserves the table UPGRADELOCK for protected reading: a marker
// that keeps every other upgrader from reserving the table for writing, and that the
// server counts as committed, so it keeps back none of the record versions the
// upgrade's own fills leave behind (a primary key made after a fill would find them).
// Taking it is serialised by a short reservation of UPGRADEGATE; a second upgrader
// waits a bounded time and gives up. Nothing is written, and a program that dies
// lets the server end its transactions.
// One thread at a time; never throws (failures come back as false with the reason).

#include "platform/db/DbConnection.h"

#include <QString>

// The tables that are reserved; empty tables with the date column every table has.
inline const QString kUpgradeLockTable = QStringLiteral("UPGRADELOCK");
inline const QString kUpgradeGateTable = QStringLiteral("UPGRADEGATE");

class SchemaUpgradeLock final
{
public:
    SchemaUpgradeLock() = default;
    ~SchemaUpgradeLock();
    SchemaUpgradeLock(const SchemaUpgradeLock&) = delete;
    SchemaUpgradeLock& operator=(const SchemaUpgradeLock&) = delete;

    // Attaches with `params` (creating the tables when they are missing) and takes
    // the lock, waiting up to `waitSeconds` (0: not at all) for another upgrader.
    // False when it could not: busy() tells whether someone else holds it, `error` why.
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
