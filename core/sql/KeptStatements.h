#pragma once
// The statements a data module prepares once and keeps for its life, and the
// read-only, read-committed transaction its lookups share: each statement sees what
// is committed when it runs, and a document's many small questions (its codes, its
// terms) cost one prepare each and no transaction of their own. A kept transaction
// lost with the connection is replaced once. Holds the connection, which must
// outlive it; UI thread only. Statements throw DbError.

#include "platform/db/DbConnection.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>

class KeptStatements final
{
public:
    explicit KeptStatements(DbConnection& connection);
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // The statement of that text, prepared on first use.
    DbStatement& Statement(const QString& sql);
    // Its rows, read in the kept read transaction.
    DbResult Lookup(const QString& sql, const QVariantMap& params = {});
    // Ends the kept read transaction (before a save or before the connection closes).
    void EndLookups();

private:
    DbConnection& m_connection;
    QHash<QString, std::shared_ptr<DbStatement>> m_statements;
    std::unique_ptr<DbTransaction> m_readTx;
};
