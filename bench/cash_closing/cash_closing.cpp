// The back office's cash closing of a day of 10,000 received titles of 20 users,
// each behind an order: CashDay::Close (one transaction) beside the same updates and
// inserts sent as plain prepared statements through the data layer, in one
// transaction too. Copies of one shop database that the schema library upgraded.
// Prints the figure as a ratio; asserts nothing.
//     build/bench/bench_cash_closing [titles]

#include "bench/support/ShopBench.h"
#include "finance/CashDay.h"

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

// With the default 10,000 titles each order stands behind ten of them and each user has 500.
constexpr int kUsers = 20;
constexpr int kOrders = 1000;

// Builds the database that both sides are later copied from and returns its path. The dates are
// those of the current day, which must match the day main closes and selects by.
QString buildShop(const QString& home, int titles)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // These rows come first because the later inserts name them by id: city 1, company 1, customer
    // 10, payment 1 and operation type 1.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (1, 'LOJA', 1)",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (10, 'CLIENTE', 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, PAY_GERBILLET, "
             "PAY_CREDITDEBIT) VALUES (1, 'DINHEIRO', 0, 0, 'S', 'N', 'N')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION, COP_ID) "
             "VALUES (1, 'RECEBIMENTO', 'A', 5, 1)",
         })
        db.execute(QString::fromLatin1(sql));
    const QDate today = QDate::currentDate();
    DbTransaction tx = db.begin();
    DbStatement user = db.prepare(QStringLiteral(
        "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (:ID, :NAME, :NAME, 'A')"));
    // The list holds one value per distinct parameter name, in order of first appearance, so :NAME
    // is given once although it fills two columns. The order and title inserts below work the same
    // way.
    for (int u = 1; u <= kUsers; ++u)
        user.execute(tx, QVariantList{u, QStringLiteral("CAIXA%1").arg(u)});
    DbStatement order = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, "
        "PAY_ID, ODS_STATUS) VALUES (:ID, :ID, :D, :D, :D, 10, 1, 1, 1, 1, 'F')"));
    for (int d = 1; d <= kOrders; ++d)
        order.execute(tx, QVariantList{d, today});
    DbStatement title = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, PEO_ID, PAY_ID, TPT_ID, ODS_ID, USU_ID, ACR_SYSDATE, "
        "ACR_DATEVENCTO, ACR_DATEPAYMENT, ACR_NUMBERPARC, ACR_VALUE, ACR_VALUEDOWNLOADED, ACR_STATUS) "
        "VALUES (:ID, :ID, 1, 10, 1, 1, :ODS, :USU, :D, :D, :D, '1', :V, :V, 'O')"));
    // Title 1 goes to order 2 and user 2, title 1000 to order 1 and user 1. As kOrders is a
    // multiple of kUsers, titles sharing an order also share a user: title 1001 again gets order 2
    // and user 2.
    for (int i = 1; i <= titles; ++i)
        title.execute(tx, QVariantList{i, 1 + i % kOrders, 1 + i % kUsers, today,
                                       QVariant::fromValue(Cents(1000 + i % 5000))});
    tx.commit();
    // Closed before the path is handed back, because main copies the file itself and the copy must
    // find it complete and not in use.
    db.close();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is no number converts to 0 and is raised to 1, so there is at least one
    // title to close.
    const int titles = std::max(1, app.arguments().value(1, QStringLiteral("10000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString shop = buildShop(home.path(), titles);
    const QString viaClosing = home.path() + QStringLiteral("/closing.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    // Each side changes the statuses of its titles and orders, so each needs an untouched copy to
    // start from the same state.
    Check(QFile::copy(shop, viaClosing) && QFile::copy(shop, viaPlain), "cannot copy the database");
    const QDate today = QDate::currentDate();

    try {
        // Each side runs in its own block, so the first connection is gone before the second one
        // opens. Opening a connection is not timed on either side.
        qint64 closingMs = 0, plainMs = 0;
        {
            DbConnection db(Params(viaClosing));
            finance::CashDay cash(db, 1);
            QElapsedTimer t;
            t.start();
            const Outcome r = cash.Close(today, 0);
            closingMs = t.elapsed();
            Check(r.ok(), "the closing failed");
        }
        {
            DbConnection db(Params(viaPlain));
            // The titles are read before the timer starts, so the plain figure covers the writes
            // and not the search for the day's rows. The closing is timed as one whole call.
            const DbResult rows = db.query(QStringLiteral("SELECT ACR_ID, ACR_VALUEDOWNLOADED, ODS_ID FROM ACCOUNTRECEIVABLE "
                                                          "WHERE ACR_DATEPAYMENT = :D ORDER BY ACR_ID"),
                                           {{QStringLiteral("D"), today}});
            QElapsedTimer t;
            t.start();
            // Starting the transaction, preparing the three statements and committing all count in
            // the plain time.
            DbTransaction tx = db.begin();
            DbStatement status = db.prepare(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'Z' WHERE ACR_ID = :ID"));
            DbStatement insert = db.prepare(QStringLiteral(
                "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, CLC_TYPE, CLC_DESCRIPTION) "
                "VALUES (:CLC, :D, :V, 1, :ID, 'Z', 'CAIXA FECHADO')"));
            DbStatement order = db.prepare(QStringLiteral("UPDATE ORDERSALE SET ODS_STATUS = 'Z' WHERE ODS_ID = :ID"));
            for (int i = 0; i < rows.rowCount(); ++i) {
                status.execute(tx, QVariantList{rows.value(i, 0)});
                insert.execute(tx, QVariantList{1000000 + i, today, rows.value(i, 1), rows.value(i, 0)});
                // Runs once per title, not once per order: with 10,000 titles on 1,000 orders,
                // each order is set to Z ten times.
                order.execute(tx, QVariantList{rows.value(i, 2)});
            }
            tx.commit();
            plainMs = t.elapsed();
        }
        std::printf("closing a day of %d received titles of %d users\n", titles, kUsers);
        std::printf("  plain prepared statements : %8lld ms\n", qlonglong(plainMs));
        std::printf("  CashDay::Close            : %8lld ms\n", qlonglong(closingMs));
        // A plain run shorter than a millisecond reads as 0, so the divisor is held at 1 or more.
        std::printf("  closing / plain           : %8.2f x  (aim <= 1.5)\n",
                    double(closingMs) / double(std::max<qint64>(plainMs, 1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
