#pragma once
// The upgrade's statement routine and catalogue queries over one open connection:
// the SchemaContext handed to the data steps and to the schema routines. Statements
// run directly and commit at once (no transaction spans two of them); failures are
// written to the day log in the statement routine's own words and reported as false.
// Holds the connection by reference for its lifetime; never throws.

#include "schema/catalogue/SchemaContext.h"

#include <QHash>
#include <QString>

#include <memory>

class DbConnection;
class DbResult;
class DbStatement;

class SchemaSession final : public SchemaContext
{
public:
    explicit SchemaSession(DbConnection& db);
    ~SchemaSession() override;
    SchemaSession(const SchemaSession&) = delete;
    SchemaSession& operator=(const SchemaSession&) = delete;

    // SchemaContext: a failure writes "Erro na função OpenQuery - " + CR + statement +
    // CR + message; a primary-key or unique violation is logged and counts as done.
    bool run(const QString& sql, const QVariantMap& params = {}) override;
    // A failed query writes "Erro ao executar query " + statement + " - " + message.
    QList<QVariantList> rows(const QString& sql, const QVariantMap& params = {}, bool* ok = nullptr) override;
    void log(const QString& text) override;

    // Runs one statement and commits it without writing any line; the server's
    // message in `error` on failure. For callers that log failures in words of their
    // own.
    bool exec(const QString& sql, QString* error = nullptr);

    // A catalogue query, prepared once per session and run with `params`; false with
    // the message in `error` when it fails. With `keepPrepared` false the statement is
    // freed after the call (for queries on user tables, which DDL may alter or drop).
    bool catalogue(const QString& sql, const QVariantMap& params, DbResult& out, QString* error,
                   bool keepPrepared = true);

    // The server's message of the last failure of run(), rows(), exec() or catalogue().
    const QString& lastError() const { return m_lastError; }
    // The attachment broke; nothing further can be done on this session.
    bool connectionLost() const { return m_lost; }

    DbConnection& connection() { return m_db; }

private:
    void noteFailure(const class DbError& e);

    DbConnection& m_db;
    QHash<QString, std::shared_ptr<DbStatement>> m_prepared;
    QString m_lastError;
    bool m_lost = false;
};
