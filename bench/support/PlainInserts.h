#pragma once
// The plain side of the posting benchmarks: the rows a posting routine stored, read
// back table by table as the database holds them, written again into another copy
// of the shop by prepared inserts through platform/db, one transaction per
// document, every column that holds a value. The statements are prepared once per
// table, outside the clock, as a hand-written posting would prepare them.

#include "platform/db/DbConnection.h"
#include "platform/db/DbConnectionParams.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <utility>

// One document's rows, table by table.
struct StoredDocument {
    QList<std::pair<QString, DbResult>> tables;
};

// The rows of each (table, key column) whose key column holds `key`.
StoredDocument ReadStoredDocument(DbConnection& db, const QList<std::pair<QString, QString>>& tables, const QVariant& key);

class PlainInserts
{
public:
    explicit PlainInserts(const DbConnectionParams& params);

    // The documents written again; the nanoseconds the writing took.
    qint64 run(const QList<StoredDocument>& documents);

private:
    struct Insert {
        QList<int> columns;
        std::unique_ptr<DbStatement> statement;
    };
    void prepare(const QString& table, const DbResult& rows);

    DbConnection m_db;
    std::map<QString, Insert> m_inserts;
};
