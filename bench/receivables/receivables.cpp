// Receivables on 100,000 titles of orders, invoices and counter sales of two
// companies: the search of one company's open titles into the search set beside the
// bare SELECT of the same statement through the data layer, and the full settlement
// of 10,000 marked titles (one transaction per title) beside plain prepared updates
// of the same rows, one transaction each. Copies of one shop database that the
// schema library upgraded. Prints the figures as ratios; asserts nothing.
//     build/bench/bench_receivables [titles] [settled]

#include "bench/support/ShopBench.h"
#include "finance/ReceivableSearch.h"
#include "finance/ReceivableSettlement.h"
#include "finance/TDmAccReceivable.h"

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

// The number of orders, of invoices and of counter sales, each numbered from 1. The title loop
// wraps its document numbers at this value, so each title refers to a document that was written.
constexpr int kDocuments = 1000;

// Writes the one database that both sides start from and closes it before returning, because the
// caller copies the file itself.
QString buildShop(const QString& home, int titles)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // Firebird keeps the forced-writes setting in the database file, so both copies are measured
    // under the same one.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // Referenced rows come before the rows that name them. Payment 4 is the one the documents
    // carry, while payment 1 and operation type 1 are the ones the settlement uses later.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (1, 'LOJA', 1)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (2, 'FILIAL', 1)",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'CAIXA', 'CAIXA', 'A')",
             "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (1, 'CAIXA', 'CAIXA', 'A')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (10, 'CLIENTE', 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, PAY_GERBILLET) "
             "VALUES (1, 'DINHEIRO', 0, 0, 'S', 'N')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, PAY_GERBILLET) "
             "VALUES (4, '3 VEZES', 3, 30, 'S', 'N')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION, COP_ID) "
             "VALUES (1, 'RECEBIMENTO', 'A', 5, 1)",
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)",
             "INSERT INTO SYSTEMPARAMETERSXCOMP (SP_CODE, COP_ID, SP_VALUE, SP_TYPE, SP_STATUS, SP_REGDATE, SP_REGUSER) "
             "VALUES ('RISEDAY', 1, '2', 'BACKOFFICE', 'A', CURRENT_DATE, 'ADM')",
         })
        db.execute(QString::fromLatin1(sql));
    // Read once, so that all document and due dates are counted from the same day even if the
    // build runs past midnight.
    const QDate today = QDate::currentDate();
    DbTransaction tx = db.begin();
    // Values are passed by position, one for each distinct name in order of first appearance,
    // however often it is repeated. Here that is ID, D, COP; the counter sale names COP before D,
    // so its list has the company before the date.
    DbStatement order = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, "
        "PAY_ID, ODS_STATUS) VALUES (:ID, :ID, :D, :D, :D, 10, 1, :COP, 1, 4, 'F')"));
    DbStatement invoice = db.prepare(QStringLiteral(
        "INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_DATE, DVS_NUMBER, DVS_STATUS, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID) "
        "VALUES (:ID, :D, :D, :ID, 'P', 10, 1, :COP, 1, 4)"));
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_STATUS, POS_EXPORTED) "
        "VALUES (:ID, 1, :COP, :D, 10, 1, 'F', 'S')"));
    // Each sale gets one payment line, numbered 1 at terminal 1. Titles of sales point to it with
    // the same two constants.
    DbStatement line = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (1, 4, :ID, 1, 300)"));
    for (int d = 1; d <= kDocuments; ++d) {
        // Odd documents belong to company 1 and even ones to company 2. The title loop repeats
        // this rule so that a title and its document agree on the company.
        const int company = d % 2 ? 1 : 2;
        order.execute(tx, QVariantList{d, today, company});
        invoice.execute(tx, QVariantList{d, today, company});
        sale.execute(tx, QVariantList{d, company, today});
        line.execute(tx, QVariantList{d});
    }
    DbStatement title = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, PEO_ID, PAY_ID, TPT_ID, ODS_ID, DVS_ID, POS_ID, PST_ID, "
        "PSP_ID, USU_ID, ACR_SYSDATE, ACR_DATEVENCTO, ACR_NUMBERPARC, ACR_VALUE, ACR_VALUEDOWNLOADED, ACR_VALUEJURO, "
        "ACR_VALUEMULTA, ACR_VALUEACRESCIMO, ACR_VALUEDISCOUNT, ACR_STATUS) "
        "VALUES (:ID, :ID, :COP, 10, NULL, 1, :ODS, :DVS, :POS, :PST, :PSP, 1, :D, :DUE, :PARC, :V, 0, 0, 0, 0, 0, 'O')"));
    for (int i = 1; i <= titles; ++i) {
        // Neighbouring titles share a document number but differ in kind: titles 3, 4 and 5 belong
        // to order 2, invoice 2 and sale 2. Title 2999 reaches document 1000 and title 3000 starts
        // again at 1, so 100,000 titles put about 33 on each document.
        const int document = 1 + (i / 3) % kDocuments;
        const int kind = i % 3;
        const int company = document % 2 ? 1 : 2;
        // Exactly one kind of document is filled in and the others stay null; a sale also needs
        // its terminal and payment line. Due dates run from 30 days ago to 59 days ahead, so about
        // a third are overdue: title 10 was due 20 days ago. The amounts cycle through 1000 to
        // 5999 cents.
        title.execute(tx, QVariantList{i, company, kind == 0 ? QVariant(document) : QVariant(),
                                       kind == 1 ? QVariant(document) : QVariant(), kind == 2 ? QVariant(document) : QVariant(),
                                       kind == 2 ? QVariant(1) : QVariant(), kind == 2 ? QVariant(1) : QVariant(),
                                       today.addDays(-30), today.addDays(i % 90 - 30), QString::number(i),
                                       QVariant::fromValue(Cents(1000 + i % 5000))});
    }
    // Documents and titles become visible together, and the connection is closed only after this
    // commit, so the copies hold the full data.
    tx.commit();
    db.close();
    return path;
}

// Restricts the search to company 1, which owns about half of the titles. Fields not set here keep
// the defaults of ReceivableFilter.
ReceivableFilter openTitles(ReceivableStatus status)
{
    ReceivableFilter f;
    f.companyId = 1;
    f.status = status;
    f.rate = Money::fromInt(2);
    return f;
}

} // namespace

// Measures the search first and then settles the rows it returned, so the second figure depends on
// the first having run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to the minimum. Even with three
    // titles, the first two belong to document 1 and so to company 1, which leaves the search
    // something to find.
    const int titles = std::max(3, app.arguments().value(1, QStringLiteral("100000")).toInt());
    const int settled = std::max(1, app.arguments().value(2, QStringLiteral("10000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString shop = buildShop(home.path(), titles);
    const QString viaService = home.path() + QStringLiteral("/service.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    // Settling changes the titles, so each side gets a copy of its own and starts from the same
    // unsettled rows.
    Check(QFile::copy(shop, viaService) && QFile::copy(shop, viaPlain), "cannot copy the database");

    try {
        DbConnection db(Params(viaService));
        TDmAccReceivable dm(db);
        // Built once and used for both measurements, so statement and parameters are identical and
        // the difference lies in filling the search set.
        const SqlWithParams search = BuildReceivableSearch(openTitles(ReceivableStatus::Due));
        db.query(search.sql, search.params); // warm the cache for both
        QElapsedTimer t;
        t.start();
        const DbResult bare = db.query(search.sql, search.params);
        const qint64 bareMs = t.elapsed();
        t.restart();
        dm.OpenSearch(search.sql, search.params);
        const qint64 setMs = t.elapsed();
        std::printf("search of one company's open titles among %d: %d rows\n", titles, bare.rowCount());
        std::printf("  bare SELECT               : %8lld ms\n", qlonglong(bareMs));
        std::printf("  into the search set       : %8lld ms\n", qlonglong(setMs));
        // Whole milliseconds can come out as 0 on a small run; the divisor is then taken as 1.
        std::printf("  search set / bare         : %8.2f x  (aim <= 1.3)\n", double(setMs) / double(std::max<qint64>(bareMs, 1)));

        // Marks the first rows in search order. If fewer were found than asked for, all of them
        // are marked, and the plain side later follows the same marks.
        QList<ReceivableRow> rows = dm.SearchRows();
        QList<int> ids;
        for (int i = 0; i < rows.size(); ++i) {
            rows[i].marked = i < settled;
            if (rows[i].marked)
                ids << rows[i].id;
        }
        // Payment and operation type are given as text codes. They name the same rows that the
        // plain update writes as PAY_ID = 1 and TPT_ID = 1.
        SettlementInput in;
        in.paymentCode = QStringLiteral("1");
        in.operationTypeCode = QStringLiteral("1");
        in.paymentDate = QDate::currentDate();
        ReceivableSettlement settlement(dm, [](const QDate&) { return false; }, 1);
        t.restart();
        const OutcomeWith<SettlementReport> r = settlement.SettleInFull(rows, in);
        const qint64 serviceMs = t.elapsed();
        // Checked after the clock has stopped. With titles left unsettled, the service would have
        // done less work than the plain side and the ratio would mean nothing.
        Check(r.value.failures.isEmpty(), "the settlement left titles unsettled");

        DbConnection plainDb(Params(viaPlain));
        // Prepared once, before the clock restarts. The four values are bound in the order
        // interest, received amount, value and id.
        DbStatement update = plainDb.prepare(QStringLiteral(
            "UPDATE ACCOUNTRECEIVABLE SET ACR_DATEREDUCTION = CURRENT_DATE, ACR_VALUEJURO = :JURO, "
            "ACR_VALUEDOWNLOADED = :RECEIVED, ACR_VALUE = :VAL, USU_ID = 1, ACR_NOTE = '', TPT_ID = 1, PAY_ID = 1, "
            "ACR_DATEPAYMENT = CURRENT_DATE, BAN_ID = NULL WHERE ACR_ID = :ID"));
        t.restart();
        // Uses the rows already in memory, so the plain side reads nothing: interest and value
        // come from the row and the received amount from FullSettlementAmount.
        for (const ReceivableRow& row : rows) {
            if (!row.marked)
                continue;
            // One transaction for each title, as in the service. A single one around the loop
            // would spare this side the cost of the commits and distort the ratio.
            DbTransaction tx = plainDb.begin();
            update.execute(tx, QVariantList{QVariant::fromValue(row.interest), QVariant::fromValue(FullSettlementAmount(row)),
                                            QVariant::fromValue(row.value), row.id});
            tx.commit();
        }
        const qint64 plainMs = t.elapsed();
        // The count printed is the one the service reports as done, which can be lower than the
        // number asked for when the search found fewer titles.
        std::printf("settling %d marked titles, one transaction per title\n", r.value.done);
        std::printf("  plain prepared updates    : %8lld ms\n", qlonglong(plainMs));
        std::printf("  settlement service        : %8lld ms\n", qlonglong(serviceMs));
        std::printf("  service / plain           : %8.2f x  (aim <= 2)\n",
                    double(serviceMs) / double(std::max<qint64>(plainMs, 1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
