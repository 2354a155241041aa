// Posting counter sales: 10,000 sales of five items and two payments (cash with
// change and a card) posted one by one through SP_UPDATEFINANCPOINTSALE, each in its
// own transaction as the point of sale runs it, beside the same receivable and stock
// rows and flag updates written by the client itself with prepared statements, one
// transaction per sale, keys known beforehand. Both run on copies of one shop database
// that the schema library upgraded. Then the back office's own posting of the same
// pending sales (PostPointSales, one transaction per sale under the sale's lock)
// beside the procedure. Prints the figures; asserts nothing.
//     build/bench/bench_pos_posting [sales]

#include "bench/support/ShopBench.h"
#include "finance/PointSalePosting.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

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

// Item keys are built as s * 10 + k, so this must stay at ten or below, or the keys of
// neighbouring sales collide.
constexpr int kItems = 5;
// The catalogue is numbered 1 to this value, and productOf wraps into the same range, so an item
// cannot name a product that buildShop did not write.
constexpr int kProducts = 500;

// Item k of sale s: product, quantity, unit value in cents.
int productOf(int s, int k)
{
    // Sale 1 takes products 8, 21, 34, 47 and 60. Within a sale the offsets 0, 13, 26, 39 and 52
    // stay distinct modulo 500, so no product repeats and one stock row per item is also one per
    // product.
    return 1 + (s * 7 + k * 13) % kProducts;
}
int quantityOf(int s, int k)
{
    // Quantities run from 1 to 3; the items of sale 1 take 2, 3, 1, 2 and 3.
    return 1 + (s + k) % 3;
}
qint64 unitOf(int k)
{
    // The five items cost 2.50, 3.50, 4.50, 5.50 and 6.50, whatever product they name.
    return 250 + 100 * k;
}
// Both buildShop and the client's posting work the total out again from the sale number, so the
// client has nothing to read back. Sale 1 comes to 500 + 1050 + 450 + 1100 + 1950 = 5050 cents.
qint64 saleTotal(int s)
{
    qint64 t = 0;
    for (int k = 0; k < kItems; ++k)
        t += quantityOf(s, k) * unitOf(k);
    return t;
}

// A shop database with a catalogue and `sales` counter sales waiting to be posted.
QString buildShop(const QString& home, int sales)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path);
    DbConnection db(Params(path));
    // Several of these keys return as literals in the client's receivable insert: operation type
    // 50, user 5, person 10, salesman 7, and payments 1 and 3. The card's 2.50 percent is the 250
    // in the client's fee. Change them in both places, or the two sides no longer write the same
    // rows.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (1, 'LOJA', 1)",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (5, 'CAIXA', 'CAIXA', 'A')",
             "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (5, 'CAIXA', 'CAIXA', 'A')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (10, 'CONSUMIDOR', 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 0, 0)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CREDITDEBIT, "
             "PAY_TAXCREDITDEBIT) VALUES (3, 'CARTAO', 1, 0, 'S', 2.50)",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF) VALUES (50, 'VENDA ECF', 'A', 'S')",
             "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, USU_ECF) VALUES (7, 'VENDEDOR', 'A', 5)",
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
         })
        db.execute(QString::fromLatin1(sql));

    // The catalogue and the sales share this one transaction, which keeps the untimed set-up
    // short.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, PRD_DESCRIPTION, PRD_STATUS, PRD_CONTROLSTOCK) "
        "VALUES (:ID, 1, 1, :D, 'A', 'S')"));
    for (int p = 1; p <= kProducts; ++p)
        product.execute(tx, QVariantList{p, QStringLiteral("PRODUTO %1").arg(p)});
    const QDate today = QDate::currentDate();
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_STATUS, POS_VLRRTROCO, "
        "POS_VALUEDISCOUNT, POS_VALUETOTGERAL) VALUES (:POS, 1, 1, :D, 10, 5, 'C', :CHANGE, 0, :TOTAL)"));
    DbStatement item = db.prepare(QStringLiteral(
        "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
        "IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_CANCEL, SYS_DATE) VALUES (:IPT, :POS, 1, :N, :PRD, :Q, :U, 0, :T, 'N', :D)"));
    DbStatement payment = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (:PSP, :PAY, :POS, 1, :V)"));
    for (int s = 1; s <= sales; ++s) {
        const qint64 total = saleTotal(s);
        // Integer halving leaves an odd cent with the cash share, because that share is taken as
        // total - card.
        const qint64 card = total / 2;
        // The cash row is rounded up to the next ten reais; the rest is change.
        const qint64 cash = ((total - card) / 1000 + 1) * 1000;
        // The change is the cash handed over less the cash share. For sale 1 the card pays 2525,
        // the share left is 2525, the cash is 3000 and the change 475. A share that is already a
        // multiple of ten reais still goes up by a whole ten, so there is change in each sale.
        sale.execute(tx, QVariantList{s, today, QVariant::fromValue(Cents(cash - (total - card))),
                                      QVariant::fromValue(Cents(total))});
        for (int k = 0; k < kItems; ++k)
            item.execute(tx, QVariantList{s * 10 + k, s, k + 1, productOf(s, k), double(quantityOf(s, k)),
                                          QVariant::fromValue(Cents(unitOf(k))),
                                          QVariant::fromValue(Cents(quantityOf(s, k) * unitOf(k))), today});
        // Payment 1 is the card and payment 2 the cash, and the client's receivables refer to them
        // by these numbers. The numbers restart in each sale, so a payment is identified together
        // with its sale and terminal.
        payment.execute(tx, QVariantList{1, 3, s, QVariant::fromValue(Cents(card))});
        payment.execute(tx, QVariantList{2, 1, s, QVariant::fromValue(Cents(cash))});
    }
    tx.commit();
    // main copies the database as a plain file, so the connection is closed before the path is
    // handed back.
    db.close();
    return path;
}

// Connecting and preparing lie outside the timer, as they do for the client's inserts; begin,
// execution and commit are inside it for each sale.
qint64 postThroughProcedure(const QString& path, int sales)
{
    DbConnection db(Params(path));
    DbStatement post = db.prepare(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, :POS, 1)"));
    QElapsedTimer t;
    t.start();
    for (int s = 1; s <= sales; ++s) {
        DbTransaction tx = db.begin();
        post.execute(tx, QVariantList{s});
        tx.commit();
    }
    return t.elapsed();
}

// The same rows, written by the client: two receivables, one stock row per product
// and the four flag updates, in one transaction per sale.
qint64 postByPlainInserts(const QString& path, int sales)
{
    DbConnection db(Params(path));
    const QDate today = QDate::currentDate();
    // The value list holds one entry per distinct name, in order of first appearance: ID, V, PAID,
    // PAY, D, FEE, POS, PSP. ID fills both the key and ACR_GROUPED, and D fills three dates, so a
    // new name in the text shifts the entries after it.
    DbStatement receivable = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, TPT_ID, ACR_VALUE, ACR_VALUEDOWNLOADED, PAY_ID, "
        "ACR_SYSDATE, USU_ID, ACR_DATEVENCTO, ACR_DATEPAYMENT, ACR_NUMBERPARC, ACR_STATUS, PEO_ID, ACR_VALUEJURO, "
        "ACR_VALUEMULTA, ACR_VALUEACRESCIMO, ACR_VALUEDISCOUNT, POS_ID, PSP_ID, SLM_ID, PST_ID) VALUES (:ID, :ID, 1, "
        "50, :V, :PAID, :PAY, :D, 5, :D, :D, '1/1', 'O', 10, 0, 0, 0, :FEE, :POS, :PSP, 7, 1)"));
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, SYS_DATE, PRS_DC, POS_ID, PST_ID) "
        "VALUES (:ID, :PRD, :Q, 'A', :D, 'D', :POS, 1)"));
    DbStatement saleFlags = db.prepare(QStringLiteral(
        "UPDATE POINTSALE SET POS_EXPORTED = 'S', POS_SYNCFINAN = 'S', POS_SYNCSTOCK = 'S' "
        "WHERE POS_ID = :POS AND PST_ID = 1"));
    DbStatement cardFlags = db.prepare(QStringLiteral(
        "UPDATE POINTSALECARD SET PTC_EXPORTED = 'S' WHERE POS_ID = :POS AND PST_ID = 1 AND PTC_EXPORTED = 'N'"));
    DbStatement docFlags = db.prepare(QStringLiteral(
        "UPDATE POINTSALEDOC SET DPS_EXPORTED = 'S' WHERE POS_ID = :POS AND PST_ID = 1 AND DPS_EXPORTED = 'N'"));
    DbStatement paymentFlags = db.prepare(QStringLiteral(
        "UPDATE POINTSALEXPAYMENT SET PPS_EXPORTED = 'S' WHERE POS_ID = :POS AND PST_ID = 1 AND PPS_EXPORTED = 'N'"));
    // Keys are counted here instead of being drawn from the server. This works because buildShop
    // writes no receivables or stock rows, and it needs a fresh copy for each run.
    int acr = 0, prs = 0;
    QElapsedTimer t;
    t.start();
    for (int s = 1; s <= sales; ++s) {
        const qint64 total = saleTotal(s);
        const qint64 card = total / 2;
        // The fee is 2.50 percent, rounded half up to the cent: 250 is the rate in hundredths of a
        // percent and 5000 is half the divisor. A card share of 2525 gives 636250 / 10000, which
        // is 63.
        const qint64 fee = (card * 250 + 5000) / 10000;
        DbTransaction tx = db.begin();
        // The card row is entered at its full value but counted as received net of the fee: 2525
        // and 2462 for sale 1, with the 63 stored as its discount.
        receivable.execute(tx, QVariantList{++acr, QVariant::fromValue(Cents(card)), QVariant::fromValue(Cents(card - fee)),
                                            3, today, QVariant::fromValue(Cents(fee)), s, 1});
        // The cash row carries the sale's share, not the notes handed over, so the change never
        // reaches the receivables.
        receivable.execute(tx, QVariantList{++acr, QVariant::fromValue(Cents(total - card)),
                                            QVariant::fromValue(Cents(total - card)), 1, today,
                                            QVariant::fromValue(Cents(0)), s, 2});
        // Stock leaves as a negative quantity, which is why the sum printed by counts is below
        // zero.
        for (int k = 0; k < kItems; ++k)
            stock.execute(tx, QVariantList{++prs, productOf(s, k), -double(quantityOf(s, k)), today, s});
        saleFlags.execute(tx, QVariantList{s});
        // buildShop writes no card or document rows, so the next two updates have none of its rows
        // to flag; their round trips still belong to the work being compared.
        cardFlags.execute(tx, QVariantList{s});
        docFlags.execute(tx, QVariantList{s});
        paymentFlags.execute(tx, QVariantList{s});
        tx.commit();
    }
    return t.elapsed();
}

// This side is given no sale numbers, so finding the pending sales is part of its time, whereas
// the other two simply count from 1 to the number of sales.
qint64 postByBackOffice(const QString& path)
{
    DbConnection db(Params(path));
    QElapsedTimer t;
    t.start();
    const OutcomeWith<PointSalePostingReport> r = PostPointSales(db, 1);
    // The time is taken before the failures are looked at, so the check costs the figure nothing.
    const qint64 elapsed = t.elapsed();
    Check(r.value.failures.isEmpty(), "the back office's posting left sales pending");
    return elapsed;
}

// The printed text lets a reader see that the three sides wrote the same amount of work. One sale
// gives 2 receivables of 50.50 and 5 stock rows of -11; 10,000 sales give 20,000 and 50,000 rows.
QString counts(const QString& path)
{
    DbConnection db(Params(path));
    const DbResult r = db.query(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM ACCOUNTRECEIVABLE), (SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE), "
        "(SELECT COUNT(*) FROM PRODUCTXSTOCK), (SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK) FROM RDB$DATABASE"));
    return QStringLiteral("%1 receivables of %2, %3 stock rows of %4")
        .arg(r.value(0, 0).toLongLong())
        .arg(r.value(0, 1).value<Money>().toPlain(2))
        .arg(r.value(0, 2).toLongLong())
        .arg(r.value(0, 3).toDouble(), 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so at least one sale is posted.
    const int sales = std::max(1, app.arguments().value(1, QStringLiteral("10000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");

    const QString shop = buildShop(home.path(), sales);
    // Posting uses up the pending sales, so each side needs a copy of its own, made from the shop
    // before any posting.
    const QString viaProcedure = home.path() + QStringLiteral("/procedure.fdb");
    const QString viaClient = home.path() + QStringLiteral("/client.fdb");
    const QString viaBackOffice = home.path() + QStringLiteral("/backoffice.fdb");
    Check(QFile::copy(shop, viaProcedure) && QFile::copy(shop, viaClient) && QFile::copy(shop, viaBackOffice),
          "cannot copy the database");

    try {
        const qint64 procedure = postThroughProcedure(viaProcedure, sales);
        const qint64 plain = postByPlainInserts(viaClient, sales);
        std::printf("posting %d counter sales of %d items and 2 payments, one transaction per sale\n", sales, kItems);
        // The floor of 1 ms keeps a very small run from dividing by zero. The counts are read
        // after the timing has ended.
        std::printf("  SP_UPDATEFINANCPOINTSALE : %8lld ms  %8.0f sales/s  (%s)\n", qlonglong(procedure),
                    sales * 1000.0 / double(std::max<qint64>(procedure, 1)), qPrintable(counts(viaProcedure)));
        std::printf("  plain prepared inserts   : %8lld ms  %8.0f sales/s  (%s)\n", qlonglong(plain),
                    sales * 1000.0 / double(std::max<qint64>(plain, 1)), qPrintable(counts(viaClient)));
        std::printf("  procedure / plain        : %8.2f x  (aim <= 3)\n", double(procedure) / double(std::max<qint64>(plain, 1)));
        // The back office is measured last and set against the procedure, not against the plain
        // inserts.
        const qint64 backOffice = postByBackOffice(viaBackOffice);
        std::printf("  back office's posting    : %8lld ms  %8.0f sales/s  (%s)\n", qlonglong(backOffice),
                    sales * 1000.0 / double(std::max<qint64>(backOffice, 1)), qPrintable(counts(viaBackOffice)));
        std::printf("  back office / procedure  : %8.2f x  (aim <= 1.5)\n",
                    double(backOffice) / double(std::max<qint64>(procedure, 1)));
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
