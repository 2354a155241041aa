#pragma once
// The one error of the data layer. Either a failed Firebird call, carrying the
// server's status codes (gds codes in status-vector order, SQLCODE, SQLSTATE) and its
// formatted message, or a misuse found before the server was asked (a parameter left
// unbound, a value that does not fit its column), which carries no codes. The
// statement text is filled in whenever one was involved. Value type; copying is cheap.
//
// Callers tell the kinds apart with the is...() helpers, which look at the codes only:
// message texts differ between server versions and languages.

#include "platform/base/TivraError.h"

#include <QString>

#include <cstdint>
#include <vector>

class DbError final : public TivraError
{
public:
    DbError(QString message, QString statement, std::vector<std::int64_t> codes, int sqlCode = 0,
            QString sqlState = QString());
    // A misuse detected by the layer itself (no server codes).
    static DbError usage(const QString& message, const QString& statement = QString());

    // message(): the server's message (lines separated by "\n"), or the layer's own
    // text; what() adds the statement.
    const QString& statement() const { return m_statement; }
    void setStatement(const QString& sql);

    const std::vector<std::int64_t>& codes() const { return m_codes; }
    // The first gds code, 0 for a misuse.
    std::int64_t code() const { return m_codes.empty() ? 0 : m_codes.front(); }
    bool hasCode(std::int64_t gdsCode) const;
    int sqlCode() const { return m_sqlCode; }
    const QString& sqlState() const { return m_sqlState; }

    // Found by the layer, never reached the server.
    bool isUsageError() const { return m_codes.empty(); }
    // Primary key, unique constraint or unique index.
    bool isUniqueViolation() const;
    // Primary key or unique constraint only (not a bare unique index).
    bool isKeyConstraintViolation() const;
    bool isForeignKeyViolation() const;
    // Another transaction changed or locked the row and committed meanwhile (update
    // conflict, deadlock); worth a retry in a new transaction. False for a time-out.
    bool isUpdateConflict() const;
    // Waited the lock time-out for a row or table another transaction holds (or
    // met one at once in a no-wait transaction).
    bool isLockTimeout() const;
    // Set by the layer: the server reports a row-lock wait that ran out with the
    // codes of an update conflict, and only the wait's length tells the two apart.
    void setLockWaitExpired(bool expired) { m_lockWaitExpired = expired; }
    // The transaction number an update conflict names (the holder of the row), else 0.
    std::int64_t concurrentTransaction() const { return m_concurrentTransaction; }
    void setConcurrentTransaction(std::int64_t number) { m_concurrentTransaction = number; }
    // The attachment is gone (network failure, server or database shut down): the
    // connection has to be reopened.
    bool isLostConnection() const;

private:
    QString m_statement;
    std::vector<std::int64_t> m_codes;
    int m_sqlCode = 0;
    QString m_sqlState;
    bool m_lockWaitExpired = false;
    std::int64_t m_concurrentTransaction = 0;
};
