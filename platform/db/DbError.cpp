/*
 * Carries the status codes of a failed database call, or none for a misuse, and sorts errors by
 * looking those codes up. The constructor and setStatement() keep the statement text and the
 * error's detail in step. The code tests search the whole list, because the telling code need not
 * come first. isLockTimeout() takes precedence over isUpdateConflict(), so one error is never
 * both.
 */
#include "platform/db/DbError.h"

#include <ibase.h>

#include <algorithm>
#include <initializer_list>

namespace {

bool anyOf(const std::vector<std::int64_t>& codes, std::initializer_list<std::int64_t> wanted)
{
    return std::any_of(codes.begin(), codes.end(), [&](std::int64_t c) {
        return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
    });
}

} // namespace

DbError::DbError(QString message, QString statement, std::vector<std::int64_t> codes, int sqlCode, QString sqlState)
    : TivraError(std::move(message))
    , m_statement(std::move(statement))
    , m_codes(std::move(codes))
    , m_sqlCode(sqlCode)
    , m_sqlState(std::move(sqlState))
{
    if (!m_statement.isEmpty())
        setDetail(QStringLiteral("Statement: ") + m_statement);
}

DbError DbError::usage(const QString& message, const QString& statement)
{
    // The empty code list is what marks the error as a usage error.
    return DbError(message, statement, {});
}

void DbError::setStatement(const QString& sql)
{
    m_statement = sql;
    setDetail(m_statement.isEmpty() ? QString() : QStringLiteral("Statement: ") + m_statement);
}

bool DbError::hasCode(std::int64_t gdsCode) const
{
    return std::find(m_codes.begin(), m_codes.end(), gdsCode) != m_codes.end();
}

bool DbError::isUniqueViolation() const
{
    // A constraint reports the first code, a bare unique index the second.
    return anyOf(m_codes, {isc_unique_key_violation, isc_no_dup});
}

bool DbError::isKeyConstraintViolation() const
{
    return hasCode(isc_unique_key_violation);
}

bool DbError::isForeignKeyViolation() const
{
    return hasCode(isc_foreign_key);
}

bool DbError::isUpdateConflict() const
{
    // With isc_deadlock as the only code, this is true while m_lockWaitExpired is false; once the
    // flag is set, the same error counts as a lock time-out.
    return !isLockTimeout() && anyOf(m_codes, {isc_update_conflict, isc_deadlock});
}

bool DbError::isLockTimeout() const
{
    // isc_lock_timeout comes only from table locks; isc_lock_conflict from no-wait
    // table locks; a row wait that ran out looks like an update conflict (marked).
    return hasCode(isc_lock_timeout) || hasCode(isc_lock_conflict)
        || (m_lockWaitExpired && anyOf(m_codes, {isc_update_conflict, isc_deadlock}));
}

bool DbError::isLostConnection() const
{
    return anyOf(m_codes, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_net_connect_err,
                           isc_lost_db_connection, isc_conn_lost, isc_att_shutdown, isc_shutdown,
                           isc_shutinprog, isc_bad_db_handle});
}
