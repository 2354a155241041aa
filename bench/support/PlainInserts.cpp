/*
 * Copies stored documents from one database to another and reports the cost. ReadStoredDocument
 * takes the rows out, and run() writes them through m_db, preparing missing statements before it
 * starts the clock. m_inserts keeps those statements by table name across documents and calls.
 */
#include "bench/support/PlainInserts.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

StoredDocument ReadStoredDocument(DbConnection& db, const QList<std::pair<QString, QString>>& tables, const QVariant& key)
{
    StoredDocument out;
    // Names cannot be bound, so they go into the SQL text. The list's order is also the insert
    // order, so parent tables must come before their children.
    for (const auto& [table, column] : tables)
        out.tables.append({table, db.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = :ID").arg(table, column),
                                           {{QStringLiteral("ID"), key}})});
    return out;
}

PlainInserts::PlainInserts(const DbConnectionParams& params) : m_db(params) {}

qint64 PlainInserts::run(const QList<StoredDocument>& documents)
{
    qint64 elapsed = 0;
    QElapsedTimer t;
    for (const StoredDocument& document : documents) {
        for (const auto& [table, rows] : document.tables)
            prepare(table, rows);
        // Restarted for each document, so the sum covers begin, inserts and commit but no
        // preparation.
        t.start();
        DbTransaction tx = m_db.begin();
        for (const auto& [table, rows] : document.tables) {
            const auto found = m_inserts.find(table);
            // prepare() skips a table only while it has had no rows, so nothing is lost here.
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

void PlainInserts::prepare(const QString& table, const DbResult& rows)
{
    // The first rows seen for a table fix its column list for later documents.
    if (m_inserts.count(table) > 0 || rows.isEmpty())
        return;
    Insert insert;
    QStringList names;
    QStringList marks;
    for (int c = 0; c < rows.columnCount(); ++c) {
        bool used = false;
        // Rows (1, NULL, 5) and (2, NULL, NULL) keep columns 0 and 2: one value in any row is
        // enough.
        for (int row = 0; row < rows.rowCount() && !used; ++row)
            used = !rows.isNull(row, c);
        if (!used)
            continue;
        insert.columns << c;
        names << rows.columns().at(c).name;
        marks << QLatin1Char(':') + rows.columns().at(c).name;
    }
    insert.statement = std::make_unique<DbStatement>(m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                                      .arg(table, names.join(QStringLiteral(", ")),
                                                                           marks.join(QStringLiteral(", ")))));
    m_inserts.emplace(table, std::move(insert));
}

void PrintPostingFigure(const PostingFigure& figure, int count, int items, const char* documents, const char* document)
{
    // Avoids dividing by zero. With 1000 documents, 3e9 ns against 1.5e9 ns prints 3.00 ms, 1.50
    // ms and 2.00 x.
    const double n = std::max(1, count);
    std::printf("posting %d %s of %d items in three instalments, in alternating rounds\n", count, documents, items);
    std::printf("  posting routine        : %8.2f ms per %s\n", double(figure.routine) / 1e6 / n, document);
    std::printf("  plain prepared inserts : %8.2f ms per %s\n", double(figure.plain) / 1e6 / n, document);
    std::printf("  routine / plain        : %8.2f x  (aim <= 2)\n",
                double(figure.routine) / double(std::max<qint64>(figure.plain, 1)));
}
