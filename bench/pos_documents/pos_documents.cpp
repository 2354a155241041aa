// The counter's document list: the period search over 100,000 generated sales of 10
// terminals (every sale of the period listed, with its totals walked) through
// OpenSaleDocuments and SumSaleDocuments, beside the same statement with the same
// bound values run bare through platform/db. Alternating rounds, so that other work
// on the machine weighs on both alike. Prints the figures; asserts nothing.
//     build/bench/bench_pos_documents [rounds]

#include "bench/support/CounterShopBench.h"
#include "bench/support/ShopBench.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/db/DbTransaction.h"
#include "pos/SaleDocuments.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using ShopBench::Cents;
using ShopBench::Params;

// Compares a document search through the dataset layer with its bare SQL statement on a generated
// database. main creates the schema, seeds the shop and then the sales, in that order, and builds
// one filter covering the days seedSales used. The search side opens the dataset with that filter
// and sums its rows, while the bare side runs the statement prepared from it once. Both use the
// same connection and leave their row counts in main's variables, which are printed beside the
// medians.
constexpr int kTerminals = 10;
constexpr int kSales = 100000;
constexpr int kDays = 30;

// Terminal 1 has to exist already, which is why main calls SeedCounterShop first: the loop adds 2
// to 10, and the sales below are spread over 1 to 10.
void seedSales(DbConnection& db)
{
    for (int t = 2; t <= kTerminals; ++t)
        db.execute(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, COP_ID, PEO_ID, "
                                  "PST_KEYHARDDISK, PST_TYPEEQUIPAMENT, PST_STATUS) VALUES (:T, :T, :D, 1, 888888, :K, "
                                  "'N', 'A')"),
                   {{"T", t}, {"D", QStringLiteral("CAIXA %1").arg(t)}, {"K", QStringLiteral("MAQUINA-%1").arg(t)}});
    // Today is one of the 30 days, so the first lies 29 days back. main's filter repeats this
    // calculation and must stay equal to it for the whole period to be searched.
    const QDate first = QDate::currentDate().addDays(-kDays + 1);
    // One transaction for all the sales; a commit for each of the 100,000 rows would make seeding
    // far slower.
    DbTransaction tx = db.begin();
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, POS_NUMBER, POS_SERIE, "
        "POS_CCF, POS_VALUETOTGERAL, POS_VLRRECEBIDO, POS_VLRRTROCO, POS_CANCEL, POS_MFEMODEEMISSION, POS_KEYACCESS, "
        "POS_DATEHOUR) VALUES (:P, :T, 1, 888888, 5, :D, 'C', :N, 1, 1, :V, :V, 0, :X, 'NORMAL', :K, :H)"));
    for (int i = 1; i <= kSales; ++i) {
        // Terminal and day both follow from i, and 10 divides 30, so each terminal sells on only
        // three of the days: terminal 1 on offsets 0, 10 and 20.
        const int terminal = 1 + i % kTerminals;
        const QDate day = first.addDays(i % kDays);
        // Sale 25 goes to terminal 6 at day offset 25, with value 125 and cancel mark S. Every
        // 25th sale has that mark, 4000 in all. The number padded to 40 digits makes each access
        // key distinct and 44 characters long.
        sale.execute(tx, QVariantMap{{"P", i},
                                     {"T", terminal},
                                     {"D", day},
                                     {"N", i},
                                     {"V", QVariant::fromValue(Cents(100 + i % 9000))},
                                     {"X", i % 25 == 0 ? QStringLiteral("S") : QStringLiteral("N")},
                                     {"K", QStringLiteral("3526%1").arg(i, 40, 10, QLatin1Char('0'))},
                                     {"H", day.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 10:00:00")}});
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    EnsureEmbeddedFirebird();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

    const QString database = home.path() + QStringLiteral("/shop.fdb");
    ShopBench::CreateSchemaDatabase(database, ForcedWrites::Off);
    DbConnection db(Params(database));
    ShopBench::SeedCounterShop(db, 1);
    seedSales(db);

    SaleDocumentFilter filter;
    filter.start = QDate::currentDate().addDays(-kDays + 1);
    filter.end = QDate::currentDate();
    QVariantMap params;
    // Fills params along with the text, so the two belong together. It runs once before the
    // clocks, so the bare side is not charged for building the statement.
    const QString sql = SaleDocumentListSql(filter, params);

    SqlQuery* query = nullptr;
    SqlProvider* provider = nullptr;
    // Declared after db and so destroyed before it; what it owns goes while the connection is
    // still open.
    QObject owner;
    ClientDataSet* list = MakeDataSetChain(&owner, db, QStringLiteral("SaleEcf"), QString(), query, provider);

    int listed = 0;
    const auto search = [&] {
        QElapsedTimer clock;
        clock.start();
        ShopBench::Check(OpenSaleDocuments(*list, filter).ok(), "the search was refused");
        const SaleDocumentTotals t = SumSaleDocuments(*list);
        // Kept outside the lambda so that the last count can be printed next to the bare side's
        // and a difference between the two shows.
        listed = t.rows;
        return double(clock.nsecsElapsed()) / 1e6;
    };
    int fetched = 0;
    const auto bare = [&] {
        QElapsedTimer clock;
        clock.start();
        const DbResult r = db.query(sql, params);
        fetched = r.rowCount();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    search(); // warm-up: the page cache, the statement's first preparation
    bare();
    std::vector<double> module, plain;
    for (int r = 0; r < rounds; ++r) {
        module.push_back(search());
        plain.push_back(bare());
    }
    std::printf("document list search over %d sales of %d terminals (%d listed, %d fetched bare): %.1f ms, bare "
                "statement %.1f ms, ratio %.2f\n",
                kSales, kTerminals, listed, fetched, ShopBench::Median(module), ShopBench::Median(plain),
                ShopBench::Median(module) / ShopBench::Median(plain));
    return 0;
}
