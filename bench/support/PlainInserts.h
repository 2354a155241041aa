#pragma once
// The posting benchmarks' yardstick: the rows a routine stored, read back table by
// table, written again by plain prepared inserts through platform/db, one
// transaction per document, each insert naming every column the routine stored a
// value in. Part of tivra_bench_shop.

#include "bench/support/ShopBench.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <memory>
#include <utility>

namespace ShopBench {

// One document's rows, in the order its tables were written.
struct StoredDocument {
    QList<std::pair<QString, DbResult>> tables;
};

class PlainInserts
{
public:
    explicit PlainInserts(const QString& path) : m_db(Params(path)) {}

    // Nanoseconds spent writing `documents`; the statements are prepared once per
    // table, outside the clock, as a posting routine would keep them.
    qint64 run(const QList<StoredDocument>& documents)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (const StoredDocument& document : documents) {
            for (const auto& [table, rows] : document.tables)
                prepared(table, rows);
            t.start();
            DbTransaction tx = m_db.begin();
            for (const auto& [table, rows] : document.tables) {
                const auto found = m_inserts.find(table);
                if (found == m_inserts.end())
                    continue;
                Insert& insert = found->second;
                for (int row = 0; row < rows.rowCount(); ++row) {
                    QVariantList values;
                    values.reserve(insert.columns.size());
                    for (int c : insert.columns)
                        values << rows.value(row, c);
                    insert.statement->execute(tx, values);
                }
            }
            tx.commit();
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    struct Insert {
        QList<int> columns;
        std::unique_ptr<DbStatement> statement;
    };

    void prepared(const QString& table, const DbResult& rows)
    {
        if (m_inserts.count(table) > 0 || rows.isEmpty())
            return;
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

    DbConnection m_db;
    std::map<QString, Insert> m_inserts;
};

} // namespace ShopBench
