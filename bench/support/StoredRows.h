#pragma once
// What a posting routine stored, read back table by table, and the plain side of a
// posting figure that writes the same rows again through platform/db with inserts
// prepared once per table. Header only, on tivra_db.

#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace ShopBench {

using StoredRows = QList<std::pair<QString, DbResult>>;

// The rows of each of `tables` whose `keyColumn` holds `key`: what one document stored.
inline StoredRows ReadDocumentRows(DbConnection& db, std::initializer_list<const char*> tables, const char* keyColumn,
                                   int key)
{
    StoredRows rows;
    for (const char* table : tables)
        rows.append({QString::fromLatin1(table),
                     db.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = :ID").arg(QLatin1String(table), QLatin1String(keyColumn)),
                              {{QStringLiteral("ID"), key}})});
    return rows;
}

// The rows of each of `tables` that belong to the purchase invoice `invoice`.
inline StoredRows ReadInvoiceRows(DbConnection& db, std::initializer_list<const char*> tables, int invoice)
{
    return ReadDocumentRows(db, tables, "DVB_ID", invoice);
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

// Both sides of a posting figure, in nanoseconds.
struct PostingFigure {
    qint64 routine = 0;
    qint64 plain = 0;
};

// `count` documents posted by `routine` (its run(n, products) posts n of them, answers
// the time it took and leaves what they stored in its `stored`) in `rounds` rounds,
// each followed by `plain` writing the same rows again, so that other work on a
// shared machine weighs on both sides alike; one warm-up document first, untimed.
template <class Routine>
PostingFigure AlternatePostings(Routine& routine, PlainPostings& plain, int count, int rounds, int products)
{
    routine.run(1, products);
    plain.run(routine.stored);
    PostingFigure figure;
    const int perRound = std::max(1, count / std::max(1, rounds));
    for (int done = 0; done < count; done += perRound) {
        const int n = std::min(perRound, count - done);
        routine.stored.clear();
        figure.routine += routine.run(n, products);
        figure.plain += plain.run(routine.stored);
    }
    return figure;
}

// "posting 1000 orders of 10 items in three instalments, ..." with both sides per
// document and their ratio beside the aim of 2.
inline void PrintPostingFigure(const PostingFigure& figure, int count, int items, const char* documents,
                               const char* document)
{
    const double n = std::max(1, count);
    std::printf("posting %d %s of %d items in three instalments, in alternating rounds\n", count, documents, items);
    std::printf("  posting routine        : %8.2f ms per %s\n", double(figure.routine) / 1e6 / n, document);
    std::printf("  plain prepared inserts : %8.2f ms per %s\n", double(figure.plain) / 1e6 / n, document);
    std::printf("  routine / plain        : %8.2f x  (aim <= 2)\n",
                double(figure.routine) / double(std::max<qint64>(figure.plain, 1)));
}

} // namespace ShopBench
