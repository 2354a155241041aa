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

#include <algorithm>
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
PostingFigure AlternatePostings(Routine& routine, PlainInserts& plain, int count, int rounds, int products)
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
void PrintPostingFigure(const PostingFigure& figure, int count, int items, const char* documents, const char* document);
