// bench_db_fetch: fetching and inserting through the data layer against hand-written loops on the
// vendor interfaces, on one embedded database in a scratch folder:
//   - 100,000 rows of ten mixed columns read whole (DbResult) and streamed (DbCursor),
//     against a prepared cursor that copies every value into plain structs;
//   - 10,000 inserts through a prepared DbStatement against a prepared IStatement
//     with a hand-filled message, each in one transaction.
// Prints the best of three runs of each and the ratio to the raw loop.
#include "bench/support/FetchBench.h"
#include "bench/support/RawAttachment.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace FetchBench;

namespace {

void layerInsert(DbConnection& db, int firstId)
{
    DbStatement ins = db.prepare(QStringLiteral(
        "INSERT INTO TARGET (ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS) "
        "VALUES (:ID, :QTY, :CODE, :PRICE, :COST, :SOLD, :DUE, :NAME, :UNIT, :STATUS)"));
    DbTransaction tx = db.begin();
    const QDate today = QDate::currentDate();
    const QDate due = today.addDays(30);
    QVariantList v(10);
    for (int k = 0; k < InsertRows; ++k) {
        const int id = firstId + k;
        v[0] = id;
        v[1] = k % 50;
        v[2] = qlonglong(id) * 1000;
        v[3] = QVariant::fromValue(Money::fromScaled(1990 + k, 2));
        v[4] = QVariant::fromValue(Money::fromUnits(123456 + k));
        v[5] = today;
        v[6] = due;
        v[7] = QStringLiteral("Produto %1").arg(k);
        v[8] = QStringLiteral("UN");
        v[9] = QStringLiteral("A");
        ins.execute(tx, v);
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = CreateScratchDatabase(dir);
    if (path.isEmpty())
        return 1;
    try {
        DbConnectionParams p;
        p.database = path;
        p.user = QStringLiteral("SYSDBA");
        DbConnection db(p);
        CreateTables(db);

        RawAttachment raw(path);
        std::vector<PlainRow> plain;
        plain.reserve(FetchRows);
        const double tRaw = BestOf3([&] { RawFetch(raw, plain); });

        DbStatement sel = db.prepare(QString::fromLatin1(SelectSql));
        int rows = 0;
        const double tResult = BestOf3([&] { rows = sel.query().rowCount(); });

        QVariant row[10];
        int streamed = 0;
        const double tCursor = BestOf3([&] {
            streamed = 0;
            DbCursor c = sel.open();
            while (c.next()) {
                c.readRow(row);
                ++streamed;
            }
        });

        // A TIMESTAMP becomes a local-time QDateTime, whose construction Qt prices at
        // about 2.5 us (time-zone lookup); shown apart so the table above stays
        // about the layer.
        db.execute(QStringLiteral("CREATE TABLE STAMPS (TS TIMESTAMP)"));
        db.execute(QStringLiteral("INSERT INTO STAMPS SELECT DATEADD(ID SECOND TO TIMESTAMP '2025-01-01 08:00:00') FROM ITEMS"));
        DbStatement stamps = db.prepare(QStringLiteral("SELECT TS FROM STAMPS"));
        const double tStamps = BestOf3([&] { stamps.query(); });

        // The first raw run warms the engine's page cache for everyone; measured again
        // last so neither side profits from going second.
        const double tRawAgain = BestOf3([&] { RawFetch(raw, plain); });
        const double tRawBest = std::min(tRaw, tRawAgain);

        int nextId = 1;
        const double tRawIns = BestOf3([&] {
            RawInsert(raw, nextId);
            nextId += InsertRows;
        });
        const double tLayerIns = BestOf3([&] {
            layerInsert(db, nextId);
            nextId += InsertRows;
        });

        std::printf("bench_db_fetch: embedded Firebird, %d rows of 10 columns (int, int, bigint, decimal(9,2), numeric(18,4), "
                    "date, date, varchar(40), char(2), char(1)); best of 3\n",
                    FetchRows);
        std::printf("  fetch raw API (plain structs)        %9.1f ms  (%zu rows)\n", tRawBest, plain.size());
        std::printf("  fetch DbStatement::query (DbResult) %9.1f ms  (%d rows)  ratio %.2f\n", tResult, rows, tResult / tRawBest);
        std::printf("  fetch DbCursor::readRow (streamed)  %9.1f ms  (%d rows)  ratio %.2f\n", tCursor, streamed, tCursor / tRawBest);
        std::printf("  fetch one TIMESTAMP column (DbResult) %7.1f ms  (%d rows)\n", tStamps, FetchRows);
        std::printf("  insert raw API prepared             %9.1f ms  (%d rows)\n", tRawIns, InsertRows);
        std::printf("  insert DbStatement prepared         %9.1f ms  (%d rows)  ratio %.2f\n", tLayerIns, InsertRows, tLayerIns / tRawIns);
        const qlonglong total = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM TARGET")).toLongLong();
        if (total != qlonglong(6) * InsertRows)
            std::printf("  unexpected TARGET row count %lld\n", total);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const Firebird::FbException& e) {
        PrintFbException(e);
        return 1;
    }
    return 0;
}
