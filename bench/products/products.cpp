// bench_products: the product service on a shop database at the current schema with a
// generated catalogue of 200,000 products, each with a price row, a supplier
// reference and two stock movements (written in one transaction: the products through
// one prepared insert, their rows by set-based inserts from the products). Each
// operation is timed against the bare statements it stands for, sent through the
// data layer with prepared statements:
//   - loading a product with its five nested sets (the product, prices, references,
//     movements, totals and taxes read in one transaction);
//   - saving an edited product: the checks' look-ups, the parameters and the server
//     date, the update in its own transaction, and the product read again;
//   - finding a product by bar code (the index PRODUCT_IDXEAN on PRD_BARCODE);
//   - finding products by a description prefix, 50 at most (PRODUCT_IDXDESC on
//     PRD_DESCRIPTION; STARTING WITH uses it).
// Prints the best of five rounds per operation, the sides taking turns, and the
// ratios (aims: loading and saving at most 1.5, the bar code at most 1.2).
//     build/bench/bench_products
#include "bench/support/ShopBenchDatabase.h"
#include "bench/support/TurnTiming.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"

#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Bounds the generator's loop, the ids that pick() can return and the starting values of the
// counters, so the three stay in step. Bar codes leave nine digits for the number, far above this
// count.
constexpr int Products = 200000;
constexpr int Rounds = 5;
constexpr int Operations = 200;

// A product's word is the entry at its number modulo 10. The DECODE in prepareDatabase lists the
// same words in the same order, with SABAO as its default for 9. A change to one list has to be
// made in the other, or descriptionOf no longer gives the stored text.
const char* const Words[] = {"AGUA", "ARROZ", "BISCOITO", "CAFE", "DETERGENTE", "FEIJAO", "LEITE", "MACARRAO", "OLEO", "SABAO"};

// Ends the process at once, so the timed lambdas can treat a wrong result as final and need no
// error path. The message goes to stderr and stays out of the printed figures.
void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// "789" and the product's number in nine digits, with the EAN-13 check digit.
QString barcodeOf(int id)
{
    const QString twelve = QStringLiteral("789") + QString::number(id).rightJustified(9, u'0');
    int sum = 0;
    // Weights run 1, 3, 1, 3 from the left. The fixed 789 adds 7 + 24 + 9 = 40, which is why the
    // SQL starts its sum at 40 and handles only the nine digits of the number.
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i].unicode() - '0') * (i % 2 ? 3 : 1);
    // The outer modulo matters when the sum is a multiple of ten: product 13 sums to 50, and 10 -
    // 0 has to become the single digit 0.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Product 13 gives "CAFE 13". The prefix search derives its search texts from this, without
// reading the table.
QString descriptionOf(int id)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(Words[id % 10])).arg(id);
}

// Fills the new database over a connection of its own and returns the path, so the caller can open
// the shop afterwards. generateSeconds covers the products and their dependent rows up to the
// commit, not the reference rows before them or the counters after them.
QString prepareDatabase(const QString& home, double& generateSeconds)
{
    const QString path = CreateShopBenchDatabase(home, QStringLiteral("produtos.fdb"));
    DbConnection db(DbConnectionParams{path, QStringLiteral("SYSDBA")});
    // Rows that others refer to come first: the city before the company, the section before its
    // group, the group before its subgroup. The ids given here, 1 and 22 for the PRODUCTGENERO
    // row, are repeated as constants in the generated products.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'SAO PAULO', 'SP', 3550308)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_DOC, COP_REGFED, COP_STATUS) "
             "VALUES (1, 'LOJA MATRIZ', 1, '12345678901234', 'LR', 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'MERCEARIA', 'A')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (1, 'GERAL', 1, 'A')",
             "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (1, 'GERAL', 1, 1, 'A')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION, PRG_STATUS) VALUES (22, 22, 'BEBIDAS', 'A')",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_STATUS) VALUES (1, 'AGUAS', '22011000', 10, 'A')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_OPTSIMPLES, SUP_STATUS) "
             "VALUES (1, 'DISTRIBUIDORA', 1, '11222333000181', 'N', 'A')",
         })
        db.execute(QString::fromLatin1(sql));
    SeedSystemParameters(db);

    QElapsedTimer t;
    t.start();
    // One transaction holds the products and the rows derived from them, so the later INSERT ...
    // SELECT statements see the products before anything is committed. In the block, N loses its
    // last digit on each of nine passes while W = 4 - W switches the weight between 3 and 1,
    // beginning with 3 at the rightmost digit.
    DbTransaction tx = db.begin();
    // The products are made by the engine itself: the description of one of ten words and
    // the number, the bar code "789", the number in nine digits and the check digit.
    db.prepare(QStringLiteral(
                   "EXECUTE BLOCK AS "
                   "DECLARE I INTEGER = 1; DECLARE N INTEGER; DECLARE S INTEGER; DECLARE W INTEGER; DECLARE K INTEGER; "
                   "DECLARE D VARCHAR(50); "
                   "BEGIN "
                   "  WHILE (I <= %1) DO BEGIN "
                   "    N = I; S = 40; W = 3; K = 0; "
                   "    WHILE (K < 9) DO BEGIN S = S + MOD(N, 10) * W; N = N / 10; W = 4 - W; K = K + 1; END "
                   "    D = DECODE(MOD(I, 10), 0, 'AGUA', 1, 'ARROZ', 2, 'BISCOITO', 3, 'CAFE', 4, 'DETERGENTE', 5, 'FEIJAO', "
                   "               6, 'LEITE', 7, 'MACARRAO', 8, 'OLEO', 'SABAO') || ' ' || I; "
                   "    INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, SBG_ID, PRG_ID, FGA_ID, PRD_NCM, PRD_DESCRIPTION, "
                   "      PRD_DESCREFERENCE, PRD_BARCODE, PRD_CODFISCAL, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TIKET, PRD_EMBBUY, "
                   "      PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_PESADO, PRD_SERVICE) "
                   "    VALUES (:I, 1, 1, 1, 22, 1, '22011000', :D, :D, '789' || LPAD(:I, 9, '0') || MOD(10 - MOD(:S, 10), 10), :I, "
                   "      'A', 'S', 'S', 'UND', 'UND', 'NC', 30, 40, 4.99, 'P', 'N', 'N'); "
                   "    I = I + 1; "
                   "  END "
                   "END")
                   .arg(Products))
        .execute(tx, QVariantMap{});
    // Keys are computed from PRD_ID, which keeps them unique without drawing any. The two stock
    // movements take 2n and 2n + 1, so product 7 gets 14 and 15, and no other product can reach
    // those. The quantities 12 and -4 leave each product a sum of 8.
    for (const char* sql : {
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_PRICECUST, PRP_PERCMARKUP, PRP_PERCMARGIN, "
             "PRP_PRICESALE, PRP_STATUS) SELECT PRD_ID, PRD_ID, 1, 1, 3.10, 30, 40, 4.99, 'A' FROM PRODUCT",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS, PDS_BARCODE) "
             "SELECT PRD_ID, PRD_ID, 1, 'R' || PRD_ID, 'A', PRD_BARCODE FROM PRODUCT",
             "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) "
             "SELECT 2 * PRD_ID, PRD_ID, 1, 12, 'C', 'A' FROM PRODUCT",
             "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) "
             "SELECT 2 * PRD_ID + 1, PRD_ID, 1, -4, 'D', 'A' FROM PRODUCT",
             "INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_TYPEITEM) SELECT PRD_ID, 1, 'MB' FROM PRODUCT",
         })
        db.prepare(QString::fromLatin1(sql)).execute(tx, QVariantMap{});
    // Committing before the clock is read counts the commit in the generation time.
    tx.commit();
    generateSeconds = double(t.nsecsElapsed()) / 1e9;
    // The generated rows brought their own numbers, so these four counters are set to the highest
    // one in use, which is Products for each of them.
    for (const char* name : {"PRD_ID", "PRD_CODFISCAL", "PRP_ID", "PDS_ID"})
        db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:N, :V, 'A')"),
                   {{QStringLiteral("N"), QString::fromLatin1(name)}, {QStringLiteral("V"), Products}});
    return path;
}

} // namespace

// Builds the shop, then times four operations in turn: load, save, bar code and prefix. Their
// order matters a little, because the saves rename products 1 and 2 before the searches run.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        fail("no scratch folder");
    // Set before the application object and the engine exist, so that code reading the variable
    // during start-up already finds the scratch folder.
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    StartBenchEngine(home.path());
    double generated = 0;
    const QString path = prepareDatabase(home.path(), generated);
    ConnectBenchShop(path);
    DbConnection& db = SqlConection();
    // User 1 works in company 1, the company with this same document number that the generated
    // prices, stock and tax rows belong to.
    CurrentSession().logOn(QStringLiteral("bench"), SessionUser{1, QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), 1},
                           SessionCompany{1, QStringLiteral("12345678901234")});
    TDmProduct& data = DmProduct();
    ProductService products(data);

    // The statements the data module sends, prepared once by hand.
    std::vector<DbStatement> bareLoad;
    // The SQL text is taken from the data module's own queries, so the bare side follows when
    // those change. loadBare binds PRD_ID and nothing else, so a query that gains another
    // parameter needs a change there too.
    for (SqlQuery* q : {data.sqqProduct, data.sqqPriceProduct, data.sqqProductRef, data.sqqProductxStock, data.sqqTotStock,
                        data.sqqImpost})
        bareLoad.push_back(db.prepare(q->SQL()));
    // Walks the cursor to its end, so that the bare side also pays for fetching the rows and not
    // just for opening the statement.
    auto readAll = [](DbCursor cursor) {
        int n = 0;
        while (cursor.next())
            ++n;
        return n;
    };
    // Runs the six prepared statements for one product inside a single transaction and returns how
    // many rows they gave together. The save comparison uses it again for its final read.
    auto loadBare = [&](int id) {
        DbTransaction tx = db.begin();
        int rows = 0;
        for (DbStatement& s : bareLoad)
            rows += readAll(s.open(tx, QVariantMap{{QStringLiteral("PRD_ID"), id}}));
        tx.commit();
        return rows;
    };
    // Spreads successive operations over the catalogue instead of reading neighbouring rows. 7919
    // shares no factor with 200,000, so a product repeats only after 200,000 steps: 0 gives
    // product 1 and 26 gives 205,894 modulo 200,000 plus 1, product 5895. The product fits an int
    // up to i = 271,181.
    auto pick = [](int i) { return 1 + (i * 7919) % Products; };

    // The first lambda is the service and the second the bare statements, the order in each
    // comparison below. Both map the same i to the same product.
    const TurnTiming::Timing load = TurnTiming::Compare(
        Rounds, Operations,
        [&](int i) {
            if (!products.Load(pick(i)).ok())
                fail("product not loaded");
        },
        [&](int i) {
            // Six rows are what the generator wrote for each product: the product, its price, its
            // reference, two movements and one tax row. Rows from the totals query come on top.
            if (loadBare(pick(i)) < 6)
                fail("product not read");
        });

    // Saving: product 1 through the service, product 2 by hand, each edited again and again.
    std::vector<DbStatement> bareChecks;
    // The look-ups can carry literal ids because each generated product has the same group,
    // section, subgroup, figure and NCM. Their results are read and dropped; only their cost
    // counts here.
    for (const char* sql : {"SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'PRICEPRODUCTNULL'",
                            "SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'UPDATECODFISCAL'",
                            "SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'ACTIVEDISCOUNTFIXED'",
                            "SELECT FIRST 1 1 FROM TRIBUTEXPRODUCT WHERE TBT_NCM = '22011000'",
                            "SELECT FIRST 1 1 FROM GROUPPRODUCT WHERE GRP_ID = 1 AND SSP_ID = 1",
                            "SELECT FIRST 1 1 FROM SUBGROUP WHERE SBG_ID = 1 AND GRP_ID = 1",
                            "SELECT FIRST 1 1 FROM SESSIONPRODUCT WHERE SSP_ID = 1",
                            "SELECT FIRST 1 1 FROM FIGUREAUDITING WHERE FGA_ID = 1",
                            "SELECT FIRST 1 1 FROM PRODUCTGENERO WHERE PRG_ID = 22",
                            "SELECT COUNT(*) FROM PRODUCT WHERE PRD_BARCODE = '7890000000026' AND PRD_STATUS = 'A' AND PRD_ID <> 2",
                            "SELECT CURRENT_DATE FROM RDB$DATABASE"})
        bareChecks.push_back(db.prepare(QString::fromLatin1(sql)));
    DbStatement bareUpdate = db.prepare(QStringLiteral(
        "UPDATE PRODUCT SET PRD_DESCRIPTION = :D, PRD_DESCREFERENCE = :R, PRD_EXPORTED = 'N', SYS_DATE = CURRENT_DATE "
        "WHERE PRD_ID = :ID"));
    // Shared by both sides, so each save writes a description not used before and no update
    // repeats the stored value.
    int edits = 0;
    const TurnTiming::Timing save = TurnTiming::Compare(
        Rounds, Operations,
        [&](int) {
            // The load comparison leaves some other product current, so the first save has to
            // fetch product 1. Later saves find it still current and skip the load, which keeps an
            // extra read out of their time.
            if (!products.HasRecord() || products.Value(QStringLiteral("PRD_ID")).toInt() != 1)
                products.Load(1);
            // Editing has to be started before SetValue, and again for each round trip, since each
            // operation ends with a Save.
            if (!products.StartEdit())
                fail("product not loaded");
            products.SetValue(QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("AGUA EDITADA %1").arg(++edits));
            const RegistrationResult r = products.Save();
            if (!r.ok())
                fail(qPrintable(r.text()));
        },
        [&](int) {
            // The look-ups run and commit in a transaction of their own, so the update that
            // follows is alone in its transaction.
            DbTransaction tx = db.begin();
            for (DbStatement& s : bareChecks)
                readAll(s.open(tx, QVariantMap{}));
            tx.commit();
            const QString description = QStringLiteral("AGUA EDITADA %1").arg(++edits);
            DbTransaction write = db.begin();
            // The reference text is the new description followed by R2, the supplier reference
            // that the generator gave product 2.
            bareUpdate.execute(write, QVariantMap{{QStringLiteral("D"), description},
                                                  {QStringLiteral("R"), description + QStringLiteral(" - R2")},
                                                  {QStringLiteral("ID"), 2}});
            write.commit();
            // The product is read again with its nested sets, as part of the timed work.
            loadBare(2);
        });

    DbStatement bareBarcode =
        db.prepare(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_BARCODE = :CODE AND PRD_STATUS = 'A'"));
    // Both sides build the bar code inside the timed call, so that cost weighs on them equally.
    // The service has to return the exact product; the bare side only has to find a row. The
    // earlier saves changed no bar codes.
    const TurnTiming::Timing barcode = TurnTiming::Compare(
        Rounds, Operations,
        [&](int i) {
            if (products.FindByBarcode(barcodeOf(pick(i))) != pick(i))
                fail("bar code not found");
        },
        [&](int i) {
            if (bareBarcode.query(QVariantMap{{QStringLiteral("CODE"), barcodeOf(pick(i))}}).isEmpty())
                fail("bar code not read");
        });

    // The status filter, the limit of 50 and the ordering by description and then number are part
    // of the statement, so the engine does this work on the bare side as well.
    DbStatement barePrefix = db.prepare(QStringLiteral(
        "SELECT FIRST 50 PRD_ID, PRD_DESCRIPTION, PRD_BARCODE FROM PRODUCT WHERE PRD_DESCRIPTION STARTING WITH :PREFIX "
        "AND PRD_STATUS = 'A' ORDER BY PRD_DESCRIPTION, PRD_ID"));
    // Dropping the last two characters makes a prefix that several products share. Product 5895
    // gives "FEIJAO 58", which 111 generated products match, so the limit of 50 takes effect.
    // Product 1 gives "ARROZ", which still finds others although the saves renamed product 1
    // itself.
    auto prefixOf = [&](int i) { return descriptionOf(pick(i)).left(descriptionOf(pick(i)).size() - 2); };
    const TurnTiming::Timing prefix = TurnTiming::Compare(
        Rounds, Operations,
        [&](int i) {
            if (products.FindByDescriptionPrefix(prefixOf(i)).isEmpty())
                fail("description not found");
        },
        [&](int i) {
            if (barePrefix.query(QVariantMap{{QStringLiteral("PREFIX"), prefixOf(i)}}).isEmpty())
                fail("description not read");
        });

    std::printf("products %d (generated with their rows in %.1f s)\n", Products, generated);
    // Only the first entry names std::tuple; the list's element type is deduced from it and the
    // other entries convert to that type. The aim is text because the prefix search has none and
    // prints a dash. A ratio above 1 means the service took longer than the bare statements.
    for (const auto& [what, t, aim] : {std::tuple{"load a product with its nested sets:", load, "1.5"},
                                       {"save an edited product:             ", save, "1.5"},
                                       {"find a product by bar code:         ", barcode, "1.2"},
                                       {"find products by description prefix:", prefix, "-"}})
        std::printf("%s %7.3f ms, bare %7.3f ms: %.2f x (aim <= %s)\n", what, t.framework, t.bare, t.framework / t.bare, aim);
    // Editing, session and connection are ended in this order while the scratch folder still
    // exists; the folder is removed when home leaves scope.
    products.Cancel();
    CurrentSession().clear();
    db.close();
    return 0;
}
