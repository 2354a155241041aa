#include "core/sql/LookupStatements.h"

#include "platform/db/DbError.h"

LookupStatements::LookupStatements(DbConnection& connection) : m_connection(connection) {}

LookupStatements::~LookupStatements()
{
    end();
}

DbStatement& LookupStatements::statement(const QString& sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end() || !(*found)->isValid())
        found = m_statements.insert(sql, std::make_shared<DbStatement>(m_connection.prepare(sql)));
    return **found;
}

DbResult LookupStatements::query(const QString& sql, const QVariantMap& params)
{
    const bool kept = m_readTx && m_readTx->isActive();
    try {
        if (!kept) {
            DbTransactionOptions readOnly;
            readOnly.readOnly = true;
            m_readTx = std::make_unique<DbTransaction>(m_connection.begin(readOnly));
        }
        return statement(sql).query(*m_readTx, params);
    } catch (const DbError&) {
        m_readTx.reset();
        if (!kept)
            throw;
    }
    // The kept transaction went with a lost connection: once more on a new one.
    return query(sql, params);
}

void LookupStatements::end() noexcept
{
    if (!m_readTx)
        return;
    try {
        if (m_readTx->isActive())
            m_readTx->commit();
    } catch (const std::exception&) {
        // Nothing was written through it; releasing it rolls back just as well.
    }
    m_readTx.reset();
}
