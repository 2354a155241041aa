// The movement browser's balance of one product: StockBalance (GetProductStock) and
// the per-company summary of StockByCompany, beside a bare SUM over the product's
// active rows through PRODUCTXSTOCK_IDX2 (PRD_ID, PRS_STATUS), on a ledger of
// 1,000,000 rows over 100,000 products (aim: at most 1.2 times). Products are taken
// at random; both sides run in alternating rounds. Prints the figures and the ratios;
// asserts nothing.
//     build/bench/bench_stock_browser [rows] [products] [lookups]

#include "bench/support/ShopBench.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "purchasing/StockLedger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRounds = 6;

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
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/shop.fdb");
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(ShopBench::Params(path));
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
    db.close();
    return 0;
}
