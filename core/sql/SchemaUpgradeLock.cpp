#include "core/sql/SchemaUpgradeLock.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

void ensureTable(DbConnection& db, const QString& table)
{
    const bool exists = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                                      {{QStringLiteral("T"), table}})
                            .toInt()
        > 0;
    if (exists)
        return;
    try {
        db.executeDirect(QStringLiteral("CREATE TABLE %1 (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL )").arg(table));
    } catch (const DbError&) {
        // Another upgrader made it in the meantime; the reservation below fails on its
        // own if the table is still not there.
    }
}

} // namespace

SchemaUpgradeLock::~SchemaUpgradeLock()
{
    release();
}

bool SchemaUpgradeLock::acquire(const DbConnectionParams& params, int waitSeconds, QString* error)
{
    release();
    m_busy = false;
    const int wait = std::max(0, waitSeconds);
    const QDeadlineTimer deadline(qint64(wait) * 1000);
    try {
        m_db.open(params);
        ensureTable(m_db, kUpgradeLockTable);
        ensureTable(m_db, kUpgradeGateTable);
        // One upgrader at a time passes the gate...
        DbTransactionOptions gateOptions;
        gateOptions.lockTimeoutSeconds = wait;
        gateOptions.protectedWriteTables = {kUpgradeGateTable};
        DbTransaction gate = m_db.begin(gateOptions);
        // ...makes sure that nobody holds the lock (a holder's marker, or an earlier
        // program's reservation for writing, keeps this waiting)...
        DbTransactionOptions probe;
        probe.lockTimeoutSeconds = int(std::max<qint64>(0, (deadline.remainingTime() + 999) / 1000));
        probe.protectedWriteTables = {kUpgradeLockTable};
        m_db.begin(probe).rollback();
        // ...and leaves its marker before it lets the next one through.
        DbTransactionOptions marker;
        marker.readOnly = true;
        marker.lockTimeoutSeconds = 0;
        marker.protectedReadTables = {kUpgradeLockTable};
        m_tx = m_db.begin(marker);
        gate.rollback();
        return true;
    } catch (const DbError& e) {
        m_busy = e.isLockTimeout() || e.isUpdateConflict();
        if (error)
            *error = m_busy ? QStringLiteral("outra atualização do banco de dados está em andamento (aguardou %1 s)")
                                  .arg(wait)
                            : e.message();
    }
    release();
    return false;
}

void SchemaUpgradeLock::release() noexcept
{
    m_tx.rollback();
    m_tx = DbTransaction();
    m_db.close();
}

bool SchemaUpgradeLock::held() const
{
    return m_tx.isActive();
}

bool SchemaUpgradeLock::HeldElsewhere(const DbConnectionParams& params)
{
    SchemaUpgradeLock probe;
    return !probe.acquire(params, 0) && probe.busy();
}
