// bench_dataset_fetch: the client dataset against hand-written loops on the vendor
// interfaces, on one embedded database in a scratch folder:
//   - opening a client dataset on 100,000 rows of ten mixed columns (all rows
//     fetched into its records), against a prepared cursor that copies every value
//     into plain structs;
//   - applying 10,000 inserted records of a client dataset (one transaction, one
//     prepared INSERT reused), against a prepared IStatement with a hand-filled
//     message in one transaction.
// The raw loop and the dataset take turns, so a load that comes and goes on the
// machine weighs on both alike; prints the best of five runs of each and the ratio to
// the raw loop.
#include "bench/support/FetchBench.h"
#include "bench/support/RawAttachment.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace FetchBench;

namespace {

constexpr int Runs = 5;

// Appends InsertRows records to an open (empty) dataset over TARGET.
void appendRecords(ClientDataSet& cds, int firstId)
{
    const QDate today = QDate::currentDate();
    const QDate due = today.addDays(30);
    DataField* f[10];
    const char* names[] = {"ID", "QTY", "CODE", "PRICE", "COST", "SOLD", "DUE", "NAME", "UNIT", "STATUS"};
    for (int i = 0; i < 10; ++i)
        f[i] = cds.FieldByName(QLatin1String(names[i]));
    for (int k = 0; k < InsertRows; ++k) {
        const int id = firstId + k;
        cds.Append();
        f[0]->setAsInteger(id);
        f[1]->setAsInteger(k % 50);
        f[2]->setAsLargeInt(qlonglong(id) * 1000);
        f[3]->setAsMoney(Money::fromScaled(1990 + k, 2));
        f[4]->setAsMoney(Money::fromUnits(123456 + k));
        f[5]->setAsDate(today);
        f[6]->setAsDate(due);
        f[7]->setAsString(QStringLiteral("Produto %1").arg(k));
        f[8]->setAsString(QStringLiteral("UN"));
        f[9]->setAsString(QStringLiteral("A"));
        cds.Post();
    }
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
        RawFetch(raw, plain); // warms the engine's page cache for both sides

        SqlQuery query;
        query.SetConnection(&db);
        query.SetSQL(QString::fromLatin1(SelectSql));
        SqlProvider provider;
        provider.SetDataSet(&query);
        ClientDataSet cds;
        cds.SetProvider(&provider);
        int rows = 0;
        double tRawBest = 1e18;
        double tOpen = 1e18;
        for (int run = 0; run < Runs; ++run) {
            tRawBest = std::min(tRawBest, TimeMs([&] { RawFetch(raw, plain); }));
            tOpen = std::min(tOpen, TimeMs([&] {
                cds.Close();
                cds.Open();
                rows = cds.RecordCount();
            }));
        }
        cds.Close();

        SqlQuery target;
        target.SetConnection(&db);
        target.SetSQL(QStringLiteral("SELECT ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS FROM TARGET WHERE ID = :ID"));
        SqlProvider targetProvider;
        targetProvider.SetDataSet(&target);
        ClientDataSet out;
        out.SetProvider(&targetProvider);
        out.SetParam(QStringLiteral("ID"), -1);
        int nextId = 1;
        double tRawIns = 1e18;
        double tAppend = 1e18;
        double tApply = 1e18;
        for (int run = 0; run < Runs; ++run) {
            tRawIns = std::min(tRawIns, TimeMs([&] { RawInsert(raw, nextId); }));
            nextId += InsertRows;
            out.Close();
            out.Open();
            tAppend = std::min(tAppend, TimeMs([&] { appendRecords(out, nextId); }));
            tApply = std::min(tApply, TimeMs([&] {
                if (out.ApplyUpdates(0) != 0)
                    std::printf("  apply failed\n");
            }));
            nextId += InsertRows;
        }

        std::printf("bench_dataset_fetch: embedded Firebird, %d rows of 10 columns (int, int, bigint, decimal(9,2), "
                    "numeric(18,4), date, date, varchar(40), char(2), char(1)); best of %d, sides alternating\n",
                    FetchRows, Runs);
        std::printf("  fetch raw API (plain structs)          %9.1f ms  (%zu rows)\n", tRawBest, plain.size());
        std::printf("  open ClientDataSet (all rows fetched)  %9.1f ms  (%d rows)  ratio %.2f\n", tOpen, rows, tOpen / tRawBest);
        std::printf("  insert raw API prepared, one tx        %9.1f ms  (%d rows)\n", tRawIns, InsertRows);
        std::printf("  ClientDataSet ApplyUpdates of inserts  %9.1f ms  (%d rows)  ratio %.2f\n", tApply, InsertRows, tApply / tRawIns);
        std::printf("  (appending them in memory first        %9.1f ms)\n", tAppend);
        const qlonglong total = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM TARGET")).toLongLong();
        if (total != qlonglong(2 * Runs) * InsertRows)
            std::printf("  unexpected TARGET row count %lld\n", total);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const Firebird::FbException& e) {
        PrintFbException(e);
        return 1;
    }
    return 0;
}
