// Posting sales orders: 1,000 generated orders of ten items with two instalments each,
// entered into the order data module and saved through the posting routine (header
// checks, stock check, receivables, stock debits, key draws, one apply per order),
// beside the same ORDERSALE, ITEMORDERSALE, ACCOUNTRECEIVABLE and PRODUCTXSTOCK rows
// written with plain prepared inserts through platform/db, one transaction per order,
// keys known beforehand. Both run on copies of one shop database the schema library
// upgraded, whose catalogue is written with bulk inserts in one transaction. Prints
// the figures and the ratio; asserts nothing.
//     build/bench/bench_order_posting [orders]

#include "core/base/MessageBox.h"
#include "core/sql/Sequences.h"
#include "bench/support/ShopBench.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderPosting.h"
#include "sales/TDmOrderSale.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;

// Times two ways of writing the same generated orders. main builds one shop file, copies it twice
// and gives each copy to one runner, so neither side sees the other's rows. The small arithmetic
// functions at the top feed both runners, which is what makes the orders match. Each runner
// returns its elapsed milliseconds and leaves its transaction count in a global that main reads
// afterwards, so the printing has to come after both runs. The key draws are timed last, on the
// plain copy.
constexpr int kItems = 10;
constexpr int kProducts = 2000;

// The ten products of an order are distinct: k * 131 reaches at most 1179, below the 2000
// products, so the remainder cannot repeat within one order. Order 1 takes product 18 for k = 0
// and product 1197 for k = 9. Raising kItems or lowering kProducts can break this.
int productOf(int order, int k)
{
    return 1 + (order * 17 + k * 131) % kProducts;
}
// Runs through 1, 2 and 3 as k grows. Order 1 gets 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, which is 20 units
// in all.
int quantityOf(int order, int k)
{
    return 1 + (order + k) % 3;
}
// The price is in cents, from 190 to 680. Product 18 costs 190 + 18 * 10 = 370, that is 3.70, and
// product 50 wraps back to 190. The catalogue and both runners take their prices from here, so
// they agree without reading the database.
qint64 unitOf(int product)
{
    return 190 + (product % 50) * 10;
}

QString buildShop(const QString& home)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path);
    DbConnection db(Params(path));
    // Rows that others refer to go in first. COMPANY and TEMPLATENF refer to each other, so the
    // company is inserted without its TNF_ID and gets it by UPDATE once the template row exists.
    // Payment 2, with two instalments 30 days apart, is the one both runners use.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, CIT_ID, COP_STATUS) VALUES (1, 'LOJA', 'LOJA', 1, 'A')",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, COP_ID) VALUES (1, '55', 'NFE', 1, 1)",
             "UPDATE COMPANY SET TNF_ID = 1",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA', 'MARIA', 'A', 1)",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_TYPE) VALUES (1, 'ANA', 1, 'A', 0)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_OUTPUT) "
             "VALUES (2, 'BOLETO', 'A', 2, 30, 'S')",
             "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS) VALUES (1, 'JOAO', 'A')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, "
             "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (1, 'PEDIDO DE VENDA', 'A', 'S', 'S', 4, 3, 1)",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
             "INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
             "VALUES ('BACKOFFICE', 'FIRSTPAY', '1', 'A', CURRENT_DATE, 'ADM', 1)",
         })
        db.execute(QString::fromLatin1(sql));

    // The catalogue: products and their opening stock in one transaction.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_STATUS, PRD_CONTROLSTOCK, PRD_PRICESALE, "
        "PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_EMBSALE) VALUES (:ID, 1, :D, 'A', 'S', :P, 'P', 10, 'UN')"));
    // The name :ID stands twice but is bound once, so the one value given to execute fills both
    // PRS_ID and PRD_ID. The opening stock of 100000 per product is far above what the default run
    // takes out, at most 3 units per item.
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (:ID, :ID, 100000, 'A', 'C', 1)"));
    for (int p = 1; p <= kProducts; ++p) {
        product.execute(tx, QVariantList{p, QStringLiteral("PRODUTO %1").arg(p), QVariant::fromValue(Cents(unitOf(p)))});
        stock.execute(tx, QVariantList{p});
    }
    tx.commit();
    // The keys the postings draw start above the catalogue's.
    bool ok = false;
    // The catalogue wrote PRS_ID 1 to 2000 by hand, without touching the sequence. Drawing a block
    // of the same size moves the sequence past them; otherwise the first stock debits of the
    // routine would collide with these rows.
    Check(NextSequenceBlock(db, QStringLiteral("PRS_ID"), kProducts, &ok) > 0 && ok, "cannot draw keys");
    // main copies the database as an ordinary file, so the connection has to be closed first for
    // the copy to hold everything written here.
    db.close();
    return path;
}

// The database's next transaction number: the difference over a run is how many
// transactions it started (each commit of a read-write one is a write to disk).
qint64 nextTransaction(DbConnection& db)
{
    return db.queryValue(QStringLiteral("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE")).toLongLong();
}

// Set once by postThroughRoutine and divided by the number of orders in main.
qint64 g_routineTransactions = 0;
qint64 g_plainTransactions = 0;
qint64 g_openMs = 0;  // of the routine's time: opening the empty order
qint64 g_postMs = 0;  // of the routine's time: OrderPosting::Post

// The key draw of one save on its own: the four blocks an order of ten items and two
// instalments draws, `orders` times, each in its short transaction.
qint64 drawKeysAlone(const QString& path, int orders)
{
    DbConnection db(Params(path));
    QElapsedTimer t;
    t.start();
    for (int o = 0; o < orders; ++o) {
        // These are 1 + 10 + 2 + 10 = 23 keys, one for each row an order writes. The list is built
        // anew in each round, so no round depends on what the call did to the previous one.
        QList<SequenceBlock> blocks{{QStringLiteral("ODS_ID"), 1}, {QStringLiteral("IOS_ID"), kItems},
                                    {QStringLiteral("ACR_ID"), 2}, {QStringLiteral("PRS_ID"), kItems}};
        bool ok = false;
        NextSequenceBlocks(db, blocks, &ok);
        Check(ok, "cannot draw keys");
    }
    return t.elapsed();
}

// Fills the datasets as the order window would and saves through OrderPosting, one order at a time
// over a single connection. The clock covers the whole loop, so filling the fields counts too;
// opening and saving are also summed apart, and what remains is the cost of the field work.
qint64 postThroughRoutine(const QString& path, int orders)
{
    DbConnection db(Params(path));
    TDmOrderSale dm(db);
    OrderPosting posting(dm);
    OrderFormState form;
    form.userId = 1;
    const QDate today = QDate::currentDate();
    // The item dialog drew each item's key as it was keyed, before the save.
    bool ok = false;
    // One block covers the whole run, 10,000 keys for 1,000 orders, and nextItem hands them out in
    // turn. It is drawn before both the clock and the first transaction reading, so it weighs on
    // neither figure.
    int nextItem = NextSequenceBlock(db, QStringLiteral("IOS_ID"), kItems * orders, &ok);
    Check(ok, "cannot draw item keys");
    const qint64 firstTransaction = nextTransaction(db);
    QElapsedTimer t;
    t.start();
    QElapsedTimer phase;
    for (int o = 1; o <= orders; ++o) {
        phase.start();
        // Called for each order, so every round starts from an empty order instead of the rows of
        // the last one. The dataset pointers and the field lambdas are taken after it.
        dm.OpenOrder(-1, 0);
        g_openMs += phase.elapsed();
        ClientDataSet* order = dm.cdsOrderSale;
        const auto f = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        order->Append();
        // Every order carries the same 99999 here. It does not end up as the stored key, since the
        // save draws an ODS_ID of its own.
        f("ODS_ID")->setAsInteger(99999);
        f("ODS_DATE")->setAsDate(today);
        f("ODS_DATEDELIVERY")->setAsDate(today);
        f("SYS_DATE")->setAsDate(today);
        f("ODS_STATUS")->setAsString(QStringLiteral("O"));
        f("USU_ID")->setAsInteger(1);
        f("COP_ID")->setAsInteger(1);
        f("TPT_ID")->setAsInteger(1);
        f("PEO_ID")->setAsInteger(1);
        f("PAY_ID")->setAsInteger(2);
        f("SLM_ID")->setAsInteger(1);
        f("ODS_PREPAID")->setAsString(QStringLiteral("N"));
        // With no expenses and no discount on the header, the order total is just the sum of its
        // items, which is what the plain side writes.
        f("ODS_VALUEDESP")->setAsMoney(Money());
        f("ODS_VALUEDISCOUNT")->setAsMoney(Money());
        // Two instalments with the first due in 30 days, matching the receivables the plain side
        // writes for 30 and 60 days ahead.
        f("PAY_QTDEPARCEL")->setAsInteger(2);
        f("ODS_ONEVENCTO")->setAsDate(today.addDays(30));
        ClientDataSet* items = dm.cdsItemOrderSale;
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        for (int k = 0; k < kItems; ++k) {
            const int p = productOf(o, k);
            items->Append();
            i("IOS_ID")->setAsInteger(nextItem++);
            i("PRD_ID")->setAsInteger(p);
            i("IOS_QUANTIDY")->setAsMoney(Money::fromInt(quantityOf(o, k)));
            i("IOS_VALUEUNIT")->setAsMoney(Cents(unitOf(p)));
            i("IOS_VALUEDISCOUNT")->setAsMoney(Money());
            i("IOS_VALUEACRESCIMO")->setAsMoney(Money());
            i("IOS_EMBSALE")->setAsString(QStringLiteral("UN"));
            i("IOS_LASTPRICE")->setAsString(QStringLiteral("N"));
            i("PRD_CONTROLSTOCK")->setAsString(QStringLiteral("S"));
            // Matches the 'P' the plain insert puts in IOS_TYPEDISCOUNT.
            dm.SetItemDiscountType(QStringLiteral("P"));
            i("PRD_DESCRIPTION")->setAsString(QStringLiteral("PRODUTO %1").arg(p));
            // IOS_VALUETOT is not set by hand in this loop. The call comes after quantity, price
            // and discount are in the row and before Post closes it, and that order has to stay.
            dm.StoreItemTotal();
            items->Post();
        }
        phase.start();
        // Only the item rows have been posted by now; the header row is still in the state Append
        // left it in when the routine takes over.
        const bool saved = posting.Post(PostingInput{}, form).ok();
        g_postMs += phase.elapsed();
        // An order that was not saved ends the run at once, because a time that includes refused
        // orders could not be set against the plain side.
        if (!saved) {
            std::fprintf(stderr, "order %d was not saved\n", o);
            std::exit(1);
        }
    }
    const qint64 elapsed = t.elapsed();
    // The clock is read before this query, so the query is not timed. One is taken off because a
    // reading runs in a transaction of its own, which would otherwise count as the routine's.
    g_routineTransactions = nextTransaction(db) - firstTransaction - 1;
    return elapsed;
}

// The baseline: four statements prepared once and run 23 times per order (1 header, 10 items, 2
// receivables, 10 debits), with no checks and no key draws. Preparing happens before the clock
// starts. A column added to what the routine saves belongs here too, or the two sides stop writing
// the same rows.
qint64 postByPlainInserts(const QString& path, int orders)
{
    DbConnection db(Params(path));
    const QDate today = QDate::currentDate();
    // Repeated names are bound once, in the order they first appear, so the ten placeholders from
    // :ID to :OBS take only six values: id, today, due date, quantity, total and note.
    DbStatement order = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, PEO_ID, PAY_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, SYS_DATE, "
        "ODS_STATUS, COP_ID, TPT_ID, SLM_ID, ODS_PREPAID, ODS_VALUEDESP, ODS_VALUEDISCOUNT, ODS_ONEVENCTO, ODS_EXPORTED, "
        "ODS_QUANTIDY, ODS_VALUETOTUNIT, ODS_VALUETOTGERAL, ODS_OBS) VALUES (:ID, :ID, 1, 2, 1, :D, :D, :D, 'O', 1, 1, 1, "
        "'N', 0, 0, :DUE, 'N', :Q, :T, :T, :OBS)"));
    DbStatement item = db.prepare(QStringLiteral(
        "INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUEDISCOUNT, "
        "IOS_VALUEACRESCIMO, IOS_VALUETOT, IOS_EMBSALE, IOS_LASTPRICE, IOS_TYPEDISCOUNT) "
        "VALUES (:ID, :ODS, :PRD, :Q, :U, 0, 0, :T, 'UN', 'N', 'P')"));
    DbStatement receivable = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, ODS_ID, COP_ID, TPT_ID, PAY_ID, PEO_ID, SLM_ID, ACR_VALUE, "
        "ACR_SYSDATE, USU_ID, ACR_DATEVENCTO, ACR_VALUEDISCOUNT, ACR_NUMBERPARC, ACR_STATUS, ACR_VALUEJURO, "
        "ACR_VALUEMULTA, ACR_VALUEACRESCIMO) VALUES (:ID, :ID, :ODS, 1, 1, 2, 1, 1, :V, :D, 1, :DUE, 0, :N, 'O', 0, 0, 0)"));
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, ODS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, SYS_DATE, COP_ID) "
        "VALUES (:ID, :ODS, :PRD, :Q, 'A', 'D', :D, 1)"));
    // Keys are counted up from 500001, well above the catalogue's PRS_ID 1 to 2000, so they need
    // no draw. A default run ends at 510000 for items and stock debits.
    int ods = 500000, ios = 500000, acr = 500000, prs = 500000;
    const qint64 firstTransaction = nextTransaction(db);
    QElapsedTimer t;
    t.start();
    for (int o = 1; o <= orders; ++o) {
        // The header holds the totals, so they are summed before any row is written. For order 1
        // this gives 20 units and 9870 cents, or 98.70.
        qint64 total = 0, quantity = 0;
        for (int k = 0; k < kItems; ++k) {
            total += quantityOf(o, k) * unitOf(productOf(o, k));
            quantity += quantityOf(o, k);
        }
        const int id = ++ods;
        DbTransaction tx = db.begin();
        order.execute(tx, QVariantList{id, today, today.addDays(30), QVariant::fromValue(Money::fromInt(quantity)),
                                       QVariant::fromValue(Cents(total)), QByteArray()});
        for (int k = 0; k < kItems; ++k) {
            const int p = productOf(o, k);
            item.execute(tx, QVariantList{++ios, id, p, double(quantityOf(o, k)), double(unitOf(p)) / 100.0,
                                          QVariant::fromValue(Cents(quantityOf(o, k) * unitOf(p)))});
        }
        // The second instalment is the total less the first, so the two always add up to the
        // order. Order 1 splits 9870 into 4935 and 4935.
        const qint64 first = (total / 2);
        receivable.execute(tx, QVariantList{++acr, id, QVariant::fromValue(Cents(first)), today, today.addDays(30),
                                            QStringLiteral("1/2")});
        receivable.execute(tx, QVariantList{++acr, id, QVariant::fromValue(Cents(total - first)), today,
                                            today.addDays(60), QStringLiteral("2/2")});
        // A debit is stored as a negative quantity beside the 'D' mark: order 1 writes -2 for
        // product 18.
        for (int k = 0; k < kItems; ++k)
            stock.execute(tx, QVariantList{++prs, id, productOf(o, k), -double(quantityOf(o, k)), today});
        tx.commit();
    }
    const qint64 elapsed = t.elapsed();
    g_plainTransactions = nextTransaction(db) - firstTransaction - 1;
    return elapsed;
}

QString counts(const QString& path)
{
    DbConnection db(Params(path));
    // RDB$DATABASE has exactly one row, so the five subqueries come back as one line. The 'D'
    // filter leaves out the 2,000 opening stock rows. A default run should show 1000 orders, 10000
    // items, 2000 receivables and 10000 debits on both sides, which lets a reader see that the
    // work was equal.
    const DbResult r = db.query(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM ORDERSALE), (SELECT COUNT(*) FROM ITEMORDERSALE), "
        "(SELECT COUNT(*) FROM ACCOUNTRECEIVABLE), (SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE), "
        "(SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE PRS_DC = 'D') FROM RDB$DATABASE"));
    return QStringLiteral("%1 orders, %2 items, %3 receivables of %4, %5 stock debits")
        .arg(r.value(0, 0).toLongLong())
        .arg(r.value(0, 1).toLongLong())
        .arg(r.value(0, 2).toLongLong())
        .arg(r.value(0, 3).value<Money>().toPlain(2))
        .arg(r.value(0, 4).toLongLong());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so there is at least one order
    // and the divisions per order hold.
    const int orders = std::max(1, app.arguments().value(1, QStringLiteral("1000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    // Nothing may stop the loop to ask: a refusal ends the run with its text.
    SetMessageBoxHandler([](const QString& text, const QString&, int) {
        // The handler only prints and answers mrNo. The run itself ends in the check after Post,
        // when the order comes back unsaved.
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return int(mrNo);
    });

    const QString shop = buildShop(home.path());
    const QString viaRoutine = home.path() + QStringLiteral("/routine.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaRoutine) && QFile::copy(shop, viaPlain), "cannot copy the database");
    try {
        const qint64 routine = postThroughRoutine(viaRoutine, orders);
        const qint64 plain = postByPlainInserts(viaPlain, orders);
        const qint64 draws = drawKeysAlone(viaPlain, orders);
        std::printf("posting %d orders of %d items and 2 instalments, one transaction per order\n", orders, kItems);
        // A time of 0 ms is counted as 1 to avoid dividing by zero. 2000 ms for 1,000 orders
        // prints as 500 orders/s.
        std::printf("  posting routine        : %8lld ms  %8.0f orders/s  (%s)\n", qlonglong(routine),
                    orders * 1000.0 / double(std::max<qint64>(routine, 1)), qPrintable(counts(viaRoutine)));
        std::printf("  plain prepared inserts : %8lld ms  %8.0f orders/s  (%s)\n", qlonglong(plain),
                    orders * 1000.0 / double(std::max<qint64>(plain, 1)), qPrintable(counts(viaPlain)));
        std::printf("  of the routine         : %8lld ms opening the empty order, %lld ms in Post\n", qlonglong(g_openMs),
                    qlonglong(g_postMs));
        std::printf("  the key draws alone    : %8lld ms  (%.2f x the plain inserts)\n", qlonglong(draws),
                    double(draws) / double(std::max<qint64>(plain, 1)));
        std::printf("  transactions per order : %8.1f routine, %.1f plain\n", double(g_routineTransactions) / orders,
                    double(g_plainTransactions) / orders);
        std::printf("  routine / plain        : %8.2f x  (aim <= 2)\n", double(routine) / double(std::max<qint64>(plain, 1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
