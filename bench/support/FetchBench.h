#pragma once
// The ground the fetch benchmarks share: ITEMS (FetchRows rows of ten mixed columns)
// and an empty TARGET of the same columns on a scratch embedded database, the raw
// loops that read ITEMS into plain structs and insert InsertRows rows into TARGET,
// and the best-of-three timer. The raw loops throw Firebird::FbException.

#include "bench/support/RawAttachment.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class DbConnection;
class QTemporaryDir;

namespace FetchBench {

constexpr int FetchRows = 100000;
constexpr int InsertRows = 10000;

extern const char* const SelectSql;

// The plain row a hand-written loop fills.
struct PlainRow {
    int id, qty;
    long long code, price, cost;
    int sold, due;
    std::string name, unit, status;
    bool nullPrice;
};

// The fastest of three runs, in milliseconds.
double BestOf3(const std::function<void()>& run);
// One run, in milliseconds.
double TimeMs(const std::function<void()>& run);

// Points TIVRA_HOME at `dir`, readies the embedded engine and creates bench.fdb there;
// its path, or "" after printing why not.
QString CreateScratchDatabase(const QTemporaryDir& dir);

// Creates ITEMS filled with FetchRows rows and an empty TARGET.
void CreateTables(DbConnection& db);

// Every row of SelectSql, copied value by value into `out`.
void RawFetch(RawAttachment& raw, std::vector<PlainRow>& out);

// InsertRows rows into TARGET from id `firstId` on, in one transaction, through one
// prepared statement and a hand-filled message.
void RawInsert(RawAttachment& raw, int firstId);

// The vendor's text of a failure, on stderr.
void PrintFbException(const Firebird::FbException& e);

} // namespace FetchBench
