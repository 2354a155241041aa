// bench_search_products: the product search of the lookup dialog over 100,000
// products (half of them with stock rows) on an embedded database brought to the
// current schema:
//   - the bare statement of the search, fetched whole by the data layer;
//   - the dialog's search with an empty text (every product into its grid);
//   - the dialog's search with a typed description that a few products match, and
//     with a typed product code.
// Prints the best of three runs of each and the dialog's ratio to the bare fetch.
//     build/bench/bench_search_products
#include "bench/support/ShopBenchDatabase.h"

#include "core/search/SearchStatement.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int Products = 100000;

// Converts nanoseconds to milliseconds as a double, keeping fractions. Taking the minimum drops
// slower warm-up runs; whatever `run` stores outside itself is left from the third call.
double bestOf3(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Inserts parents first: the group names section 1 and each product names group 1. The local
// connection is gone before main connects the shop to the file.
QString prepareDatabase(const QString& home)
{
    const QString path = CreateShopBenchDatabase(home, QStringLiteral("produtos.fdb"));
    DbConnection db(DbConnectionParams{path, QStringLiteral("SYSDBA")});
    db.execute(QStringLiteral("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')"));
    db.execute(QStringLiteral("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)"));
    // Both list lengths, 10 and 8, divide 1000, so the brand number fixes word and size: 770 % 10
    // = 0 gives ARROZ and 770 % 8 = 2 gives 500G. Products 770, 1770 and so on up to 99770 share
    // that text, 100 in all. Another length could leave the typed search without a match.
    const char* const words[] = {"ARROZ", "FEIJAO", "ACUCAR", "CAFE", "LEITE", "OLEO", "SABAO", "BISCOITO", "MACARRAO", "FARINHA"};
    const char* const sizes[] = {"1KG", "5KG", "500G", "1L", "2L", "200G", "CX 12", "PCT 6"};
    // One transaction and two prepared statements serve the whole load, which spares a commit and
    // a parse per row.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_DESCREFERENCE, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, "
        "PRD_PRICESALE, PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_STATUS, PRD_SERVICE) "
        "VALUES (:ID, 1, :D, :D, :EAN, '10063021', :COD, :PRICE, 'UN', 'V', 0, 'A', 'N')"));
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC) VALUES (:ID, :PRD, :Q, 'A', 'C')"));
    int stockId = 0;
    for (int i = 1; i <= Products; ++i) {
        // The dialog's typed search below ("ARROZ 500G MARCA 770") matches 1 product in 1,000.
        const QString description = QStringLiteral("%1 %2 MARCA %3").arg(QLatin1String(words[i % 10]), QLatin1String(sizes[i % 8])).arg(i % 1000);
        // Product 54321 gets barcode 7890000054321 (789 plus ten padded digits), code 54321 and a
        // price of 4321 * 100 + 99 = 432199 units. The parameter D fills both description columns.
        product.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                        {QStringLiteral("D"), description},
                                        {QStringLiteral("EAN"), QStringLiteral("789%1").arg(i, 10, 10, QLatin1Char('0'))},
                                        {QStringLiteral("COD"), QString::number(i)},
                                        {QStringLiteral("PRICE"), QVariant::fromValue(Money::fromUnits(qint64(i % 5000) * 100 + 99))}});
        // Even products get two stock rows, odd ones none: product 2 takes stock ids 1 and 2 with
        // quantities 2 and -1. That makes 100,000 stock rows in total.
        if (i % 2 == 0) {
            stock.execute(tx, QVariantMap{{QStringLiteral("ID"), ++stockId}, {QStringLiteral("PRD"), i}, {QStringLiteral("Q"), double(i % 40)}});
            stock.execute(tx, QVariantMap{{QStringLiteral("ID"), ++stockId}, {QStringLiteral("PRD"), i}, {QStringLiteral("Q"), -1.0}});
        }
    }
    // Until this commit, other connections cannot see the rows.
    tx.commit();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when QApplication is built, so this has to come first. A value
    // already set is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the dialog, so it is destroyed after them and the folder
    // outlives both.
    QTemporaryDir home;
    if (!home.isValid())
        fail("no scratch folder");
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    StartBenchEngine(home.path());

    const QString path = prepareDatabase(home.path());
    ConnectBenchShop(path);

    const SearchKindDef& kind = *FindSearchKind(skProduct);
    // Built once outside the timing, with the same 0 and empty text as the dialog's first search,
    // so the bare figure covers just the query and its row count.
    const SearchStatement all = BuildSearchStatement(kind, {0, QString(), {}, {}}, {});
    int rows = 0;
    const double bare = bestOf3([&] { rows = SqlConection().query(all.sql, all.params).rowCount(); });

    TFrmSearch dialog;
    dialog.SearchKind = skProduct;
    dialog.show();
    // Handles the events left by show() now, so that they don't fall into the first timed search.
    QApplication::processEvents();
    // Drives the dialog through its own handlers, criterion before text. Processing events at the
    // end counts the pending work a search leaves, such as repainting, in its time.
    auto search = [&](int criterion, const QString& text) {
        dialog.cbTypeSearch->setCurrentIndex(criterion);
        dialog.cbTypeSearchClick();
        dialog.edtSearch->setText(text);
        dialog.btnSearchClick();
        QApplication::processEvents();
    };
    const double open = bestOf3([&] { search(0, QString()); });
    // Read before the next search replaces the grid's rows. It is printed beside `rows` so that a
    // differing count shows up.
    const int shown = dialog.CdsSearch()->RecordCount();
    const double typed = bestOf3([&] { search(0, QStringLiteral("ARROZ 500G MARCA 770")); });
    const int found = dialog.CdsSearch()->RecordCount();
    // 54321 must stay within 1 to Products to exist; that product has the number as both its
    // PRD_ID and its PRD_CODFISCAL.
    const double code = bestOf3([&] { search(1, QStringLiteral("54321")); });

    std::printf("products: %d (rows of the bare fetch %d, shown by the dialog %d)\n", Products, rows, shown);
    std::printf("bare SELECT fetched by the data layer: %8.1f ms\n", bare);
    // The ratio sets the dialog against the bare fetch: 1200 ms over 800 ms prints 1.50.
    std::printf("dialog, empty text (all products):     %8.1f ms  (%.2f x the bare fetch)\n", open, open / bare);
    std::printf("dialog, typed description (%d rows):   %8.1f ms\n", found, typed);
    std::printf("dialog, typed product code:            %8.1f ms\n", code);
    // Closes the database while the application and the scratch folder still exist, since
    // returning from main deletes the folder.
    SqlConection().close();
    return 0;
}
