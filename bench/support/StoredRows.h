#pragma once
// What a posting routine stored, read back table by table, and the plain side of a
// posting figure that writes the same rows again through platform/db with inserts
// prepared once per table. Header only, on tivra_db.

#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace ShopBench {

using StoredRows = QList<std::pair<QString, DbResult>>;

// The rows of each of `tables` that belong to the purchase invoice `invoice`.
inline StoredRows ReadInvoiceRows(DbConnection& db, std::initializer_list<const char*> tables, int invoice)
{
    StoredRows rows;
    for (const char* table : tables)
        rows.append({QString::fromLatin1(table),
                     db.query(QStringLiteral("SELECT * FROM %1 WHERE DVB_ID = :ID").arg(QLatin1String(table)),
                              {{QStringLiteral("ID"), invoice}})});
    return rows;
}

class PlainInserts
{
public:
    explicit PlainInserts(DbConnection& db) : m_db(db) {}

    // The insert of each table not prepared yet, from its first rows: every column
    // they hold a value in, as a posting routine would name them.
    void prepare(const StoredRows& stored)
    {
        for (const auto& [table, rows] : stored) {
            if (m_inserts.count(table) > 0 || rows.isEmpty())
                continue;
            Insert insert;
            QStringList names;
            QStringList marks;
            for (int c = 0; c < rows.columnCount(); ++c) {
                bool used = false;
                for (int row = 0; row < rows.rowCount() && !used; ++row)
                    used = !rows.isNull(row, c);
                if (!used)
                    continue;
                insert.columns << c;
                names << rows.columns().at(c).name;
                marks << QLatin1Char(':') + rows.columns().at(c).name;
            }
            insert.statement = std::make_unique<DbStatement>(
                m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
            m_inserts.emplace(table, std::move(insert));
        }
    }

    // Every row of `stored` in `tx`; prepare() has seen it.
    void insert(DbTransaction& tx, const StoredRows& stored)
    {
        for (const auto& [table, rows] : stored) {
            if (rows.isEmpty())
                continue;
            const Insert& insert = m_inserts.at(table);
            for (int row = 0; row < rows.rowCount(); ++row) {
                QVariantList values;
                values.reserve(insert.columns.size());
                for (int c : insert.columns)
                    values << rows.value(row, c);
                insert.statement->execute(tx, values);
            }
        }
    }

private:
    struct Insert {
        QList<int> columns;
        std::unique_ptr<DbStatement> statement;
    };

    DbConnection& m_db;
    std::map<QString, Insert> m_inserts;
};

// The plain side of a posting figure: each document's rows written again by the
// inserts above, one transaction per document, on a connection of its own.
class PlainPostings
{
public:
    explicit PlainPostings(const DbConnectionParams& params) : m_db(params), m_inserts(m_db) {}

    // Nanoseconds spent writing `documents`; the statements are prepared once per
    // shape, outside the clock, as a posting routine would keep them.
    qint64 run(const QList<StoredRows>& documents)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (const StoredRows& document : documents) {
            m_inserts.prepare(document);
            t.start();
            DbTransaction tx = m_db.begin();
            m_inserts.insert(tx, document);
            tx.commit();
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    DbConnection m_db;
    PlainInserts m_inserts;
};

} // namespace ShopBench
