#pragma once
// The quick questions a data module asks again and again while a document is keyed
// (a product's fiscal data, a parameter, the server's date): each statement prepared
// once and kept while the module lives, each run in one read-only, read-committed
// transaction kept open between questions, so a question costs no transaction start
// and commit and still sees what is committed when it runs. Such a transaction holds
// back no garbage collection; one the connection lost (a reconnect) is replaced once.
// Nothing is ever written through it. Holds the connection, which must outlive it;
// UI thread only; statements throw DbError.
//
//     LookupStatements lookups(db);
//     const DbResult r = lookups.query(QStringLiteral("SELECT ... WHERE PRD_ID = :ID"), {{"ID", 7}});

#include "platform/db/DbConnection.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>

class LookupStatements final
{
public:
    explicit LookupStatements(DbConnection& connection);
    ~LookupStatements();
    LookupStatements(const LookupStatements&) = delete;
    LookupStatements& operator=(const LookupStatements&) = delete;

    DbConnection& connection() const { return m_connection; }

    // The statement of `sql`, prepared on first use and kept.
    DbStatement& statement(const QString& sql);
    // Runs the kept statement of `sql` in the kept read transaction.
    DbResult query(const QString& sql, const QVariantMap& params = {});
    // Ends the kept transaction (before the connection closes, or for the next
    // question to see a commit made on this connection by other means).
    void end() noexcept;

private:
    DbConnection& m_connection;
    QHash<QString, std::shared_ptr<DbStatement>> m_statements;
    std::unique_ptr<DbTransaction> m_readTx;
};
