// On a ledger of 1,000,000 rows over 100,000 products:
// - the movement browser's balance of one product: StockBalance (GetProductStock) and
//   the per-company summary of StockByCompany, beside a bare SUM over the product's
//   active rows through PRODUCTXSTOCK_IDX2 (PRD_ID, PRS_STATUS) (aim: at most 1.2
//   times); products are taken at random, their pages read once before the sides run;
// - "Atualizar Inventário" of 10,000 counted products (TDmConference::UpdateInventory)
//   beside the bare statements it needs, sent in one transaction: per product the
//   voiding UPDATE, the count order's item and the credit row (aim: at most 1.5
//   times); each side works on products of its own, so both void the same number of rows.
// Both sides run in alternating rounds. Prints the figures and the ratios; asserts
// nothing.
//     build/bench/bench_stock_browser [rows] [products] [lookups] [counted]

#include "bench/support/ShopBench.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "purchasing/StockLedger.h"
#include "stock/TDmConference.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRounds = 6;
constexpr int kUpdateRounds = 2;

void fillProducts(DbConnection& db, int products)
{
    DbTransaction tx = db.begin();
    DbStatement ins = db.prepare(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, PRD_DESCRIPTION, PRD_CONTROLSTOCK, "
                                                "PRD_STATUS) VALUES (?, 1, 1, ?, 'S', 'A')"));
    for (int i = 1; i <= products; ++i)
        ins.execute(tx, QVariantList{i, QStringLiteral("PRODUTO %1").arg(i)});
    tx.commit();
}

// The history rows of `counted` products from `first` on, every `step`-th.
QList<CountHistoryRow> countedRows(int first, int step, int counted, int order, const QDate& day)
{
    QList<CountHistoryRow> rows;
    for (int i = 0; i < counted; ++i)
        rows.append({.quantity = Money::fromInt(7), .description = QStringLiteral("PRODUTO"), .barcode = {},
                     .productId = first + i * step, .date = day, .orderId = order});
    return rows;
}

// What the update sends, bare: one transaction, the prepared statements, keys given.
void bareUpdate(DbConnection& db, const QList<CountHistoryRow>& rows, const QDate& until, int& key)
{
    DbTransaction tx = db.begin();
    DbStatement voiding = db.prepare(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' "
                                                    "WHERE PRD_ID = ? AND PRS_STATUS = 'A' AND SYS_DATE <= ?"));
    DbStatement item = db.prepare(QStringLiteral("INSERT INTO ITEMORDERBUY (IOB_ID, ODB_ID, PRD_ID, IOB_QUANTIDY, IOB_VALUEUNIT, "
                                                 "IOB_VALUEDISCOUNT, IOB_VALUETOT, IOB_VALUEOTHERDESP, SYS_DATE) "
                                                 "VALUES (?, ?, ?, ?, 1, 0, 1, 0, ?)"));
    DbStatement credit = db.prepare(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, ODB_ID, PRS_QTDE, PRS_STATUS, "
                                                   "PRS_DC, SYS_DATE, COP_ID) VALUES (?, ?, ?, ?, 'A', 'C', ?, 1)"));
    for (const CountHistoryRow& r : rows) {
        voiding.execute(tx, QVariantList{r.productId, until});
        item.execute(tx, QVariantList{key, r.orderId, r.productId, QVariant::fromValue(r.quantity), until});
        credit.execute(tx, QVariantList{key, r.productId, r.orderId, QVariant::fromValue(r.quantity), until});
        ++key;
    }
    tx.commit();
}

void fillLedger(DbConnection& db, int rows, int products)
{
    DbTransaction tx = db.begin();
    DbStatement ins = db.prepare(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, "
                                                "COP_ID, SYS_DATE) VALUES (:ID, :PRD, :Q, :DC, :ST, 1, CURRENT_DATE)"));
    for (int i = 1; i <= rows; ++i) {
        const bool credit = i % 3 != 0;
        ins.execute(tx, QVariantList{i, 1 + i % products, credit ? 5.0 : -2.0, credit ? QStringLiteral("C") : QStringLiteral("D"),
                                     i % 17 == 0 ? QStringLiteral("I") : QStringLiteral("A")});
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int products = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int lookups = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int counted = std::min(argc > 4 ? std::atoi(argv[4]) : 10000, products / (2 * kUpdateRounds));
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/shop.fdb");
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(ShopBench::Params(path));
    ShopBench::SeedPurchaseShop(db);
    fillProducts(db, products);
    fillLedger(db, rows, products);
    db.execute(QStringLiteral("SET STATISTICS INDEX PRODUCTXSTOCK_IDX2"));

    DbStatement bare = db.prepare(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = :PRD_ID AND PRS_STATUS = 'A'"));
    qint64 routine = 0, plain = 0, summary = 0;
    QRandomGenerator random(46);
    double check = 0;
    for (int round = 0; round < kRounds; ++round) {
        QList<int> picks;
        for (int i = 0; i < lookups; ++i)
            picks.append(1 + int(random.bounded(products)));
        // The picks' pages read once untimed: whichever side came first would
        // otherwise pay for the disk alone.
        for (int p : picks) {
            DbTransaction tx = db.begin();
            bare.query(tx, QVariantList{p});
        }
        QElapsedTimer t;
        t.start();
        for (int p : picks)
            check += StockBalance(db, p).toDouble();
        routine += t.nsecsElapsed();
        t.start();
        for (int p : picks) {
            DbTransaction tx = db.begin();
            const DbResult r = bare.query(tx, QVariantList{p});
            check -= r.value(0, 0).toDouble();
        }
        plain += t.nsecsElapsed();
        t.start();
        for (int p : picks)
            check += StockByCompany(db, p).size();
        summary += t.nsecsElapsed();
    }
    const double n = double(kRounds) * lookups;
    std::printf("ledger: %d rows over %d products, %d balances a round, %d rounds (check %.0f)\n", rows, products, lookups,
                kRounds, check);
    std::printf("bare SUM through PRODUCTXSTOCK_IDX2 (PRD_ID, PRS_STATUS): %.1f us a product\n", plain / n / 1000.0);
    std::printf("StockBalance (GetProductStock):                         %.1f us a product, ratio %.2f (aim <= 1.2)\n",
                routine / n / 1000.0, double(routine) / double(plain));
    std::printf("StockByCompany (the browser's summary):                 %.1f us a product, ratio %.2f\n",
                summary / n / 1000.0, double(summary) / double(plain));

    // The inventory update: each round the routine and the bare statements take
    // products of their own (every 2 * rounds-th product, offset by side and round).
    // The ledger was filled with keys of its own: the counter starts above them.
    db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRS_ID', :V, 'A')"),
               {{QStringLiteral("V"), rows}});
    TDmConference conference(db);
    const QDate today = db.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    const int step = 2 * kUpdateRounds;
    int bareKey = 50000000;
    qint64 update = 0, bareStatements = 0;
    for (int round = 0; round < kUpdateRounds; ++round) {
        const int order = conference.CreateConferenceOrder(1, 1, QStringLiteral("MARIA"), today);
        const int bareOrder = conference.CreateConferenceOrder(1, 1, QStringLiteral("MARIA"), today);
        ShopBench::Check(order > 0 && bareOrder > 0, "the count orders");
        const QList<CountHistoryRow> mine = countedRows(1 + 2 * round, step, counted, order, today);
        const QList<CountHistoryRow> bareRows = countedRows(2 + 2 * round, step, counted, bareOrder, today);
        QElapsedTimer t;
        t.start();
        const Outcome done = conference.UpdateInventory(1, mine, today);
        update += t.nsecsElapsed();
        if (!done.ok())
            std::fprintf(stderr, "%s: %s\n", qPrintable(done.message), qPrintable(done.reason));
        ShopBench::Check(done.ok(), "the inventory update");
        t.start();
        bareUpdate(db, bareRows, today, bareKey);
        bareStatements += t.nsecsElapsed();
    }
    std::printf("inventory update: %d counted products, %d rounds\n", counted, kUpdateRounds);
    std::printf("bare void + item + credit in one transaction:           %.1f ms a round\n",
                bareStatements / double(kUpdateRounds) / 1e6);
    std::printf("UpdateInventory (\"Atualizar Inventário\"):                %.1f ms a round, ratio %.2f (aim <= 1.5)\n",
                update / double(kUpdateRounds) / 1e6, double(update) / double(bareStatements));
    db.close();
    return 0;
}
