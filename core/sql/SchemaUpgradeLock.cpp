#include "core/sql/SchemaUpgradeLock.h"

SchemaUpgradeLock::~SchemaUpgradeLock()
{
    release();
}

bool SchemaUpgradeLock::acquire(const DbConnectionParams& params, int waitSeconds, QString* error)
{
    release();
    m_busy = false;
    try {
        m_db.open(params);
        const bool exists = m_db.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                                            {{QStringLiteral("T"), kUpgradeLockTable}})
                                .toInt()
            > 0;
        if (!exists) {
            try {
                m_db.executeDirect(QStringLiteral("CREATE TABLE %1 (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL )")
                                       .arg(kUpgradeLockTable));
            } catch (const DbError&) {
                // Another upgrader made it in the meantime; the reservation below
                // fails on its own if the table is still not there.
            }
        }
        DbTransactionOptions options;
        options.lockTimeoutSeconds = waitSeconds < 0 ? 0 : waitSeconds;
        options.protectedWriteTables = {kUpgradeLockTable};
        m_tx = m_db.begin(options);
        return true;
    } catch (const DbError& e) {
        m_busy = e.isLockTimeout() || e.isUpdateConflict();
        if (error)
            *error = m_busy ? QStringLiteral("outra atualização do banco de dados está em andamento (aguardou %1 s)")
                                  .arg(waitSeconds < 0 ? 0 : waitSeconds)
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
