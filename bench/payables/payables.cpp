// The payables window's work on 100,000 open payables of 50 suppliers: the search of
// the payables to fall due (TDMAccPayble::Search, into the window's dataset) beside
// the bare SELECT of the same rows through the data layer, and the full settlement
// of 10,000 marked payables (SettlePayables, one transaction per payable with the
// purchase invoice's status) beside plain prepared updates of the same rows, one
// transaction each. Copies of one shop database that the schema library upgraded.
// Prints the figures as ratios; asserts nothing.
//     build/bench/bench_payables [payables] [settled]

#include "bench/support/ShopBench.h"
#include "finance/PayableSettlement.h"
#include "finance/TDMAccPayble.h"

#include "platform/dataset/ClientDataSet.h"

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

// Measures the search and the settlement against the same SQL written by hand, each side on its
// own copy of one generated database. Within a side the search has to come first: settling gives
// payables a payment date, and the search lists only those without one. Each side opens its
// connection in a block of its own, so the first is closed before the second starts. The row
// counts of both searches are compared before anything is printed.
constexpr int kSuppliers = 50;

QString buildShop(const QString& home, int payables)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // With forced writes off, a commit does not wait for the disk. Firebird keeps the setting in
    // the database file, so both copies inherit it and the one-transaction-per-payable loops are
    // compared without that wait.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (1, 'LOJA', 1)",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'ADM', 'ADM', 'A')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, PAY_GERBILLET, "
             "PAY_CREDITDEBIT) VALUES (1, 'DINHEIRO', 0, 0, 'S', 'N', 'N')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION, COP_ID) "
             "VALUES (1, 'PAGAMENTO', 'A', 5, 1)",
         })
        db.execute(QString::fromLatin1(sql));
    const QDate today = QDate::currentDate();
    DbTransaction tx = db.begin();
    DbStatement supplier = db.prepare(QStringLiteral(
        "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (:ID, :NAME, 'A', :D)"));
    for (int s = 1; s <= kSuppliers; ++s)
        supplier.execute(tx, QVariantList{s, QStringLiteral("FORNECEDOR %1").arg(s), today});
    // ACP_DATEPAYMENT, DVB_ID and ODB_ID are left out and so stay null: the payables are unpaid
    // and tied to no purchase. :D appears twice but is bound once, which is why six values are
    // enough.
    DbStatement payable = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, ACP_VALUE, "
        "ACP_VALUEDOWNLOADED, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, USU_ID, ACP_STATUS, ACP_NUMBERPARC, ACP_NUMBERTIT) "
        "VALUES (:ID, :SUP, :D, 1, :D, :DUE, :V, 0, 0, 0, 1, 1, 'O', 1, :TIT)"));
    // i % 50 spreads the payables evenly over suppliers 1 to 50. Due dates run from tomorrow to 90
    // days ahead, so every payable meets the search's due date condition, even if the run passes
    // midnight. Values go from 10.00 to 59.99; payable 1 is worth 10.01.
    for (int i = 1; i <= payables; ++i)
        payable.execute(tx, QVariantList{i, 1 + i % kSuppliers, today, today.addDays(1 + i % 90),
                                         QVariant::fromValue(Cents(1000 + i % 5000)), QString::number(i)});
    tx.commit();
    // The file is copied next, so nothing may still hold it open.
    db.close();
    return path;
}

// A divisor of 0 ms counts as 1, so a very short run still prints a number.
double ratio(qint64 a, qint64 b)
{
    return double(a) / double(std::max<qint64>(b, 1));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int payables = std::max(1, app.arguments().value(1, QStringLiteral("100000")).toInt());
    // Keeps settled between 1 and payables. Asking for 5 payables with the default 10,000 settles
    // 5; without the limit the step below would be 0 and every mark would be id 0.
    const int settled = std::min(payables, std::max(1, app.arguments().value(2, QStringLiteral("10000")).toInt()));
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString shop = buildShop(home.path(), payables);
    const QString viaWindow = home.path() + QStringLiteral("/window.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaWindow) && QFile::copy(shop, viaPlain), "cannot copy the database");
    QList<int> marked;
    // Marks ids at an even step across the table instead of the first ones. By default the step is
    // 100000 / 10000 = 10, giving 10, 20 and so on to 100000. The division rounds down, so the
    // last id never passes payables: 100 and 30 give a step of 3 and end at 90.
    for (int i = 1; i <= settled; ++i)
        marked << i * (payables / settled);

    try {
        qint64 searchMs = 0, selectMs = 0, settleMs = 0, updateMs = 0;
        int listed = 0, selected = 0;
        {
            DbConnection db(Params(viaWindow));
            TDMAccPayble dm(db, 1);
            // Only the company is set; the remaining conditions are the filter's defaults, which
            // the WHERE of the bare select below has to match.
            finance::PayableFilter f;
            f.companyId = 1;
            QElapsedTimer t;
            t.start();
            Check(dm.Search(f).ok(), "the search failed");
            listed = dm.cdsSearchAccPayable->RecordCount();
            searchMs = t.elapsed();
            finance::PayableSettlementInput in;
            in.paidOn = QDate::currentDate();
            // Type 1 is the TYPEOPERATION row buildShop inserted, and the plain update writes the
            // same TPT_ID.
            in.operationType = 1;
            t.restart();
            const auto r = finance::SettlePayables(db, marked, in, 1);
            settleMs = t.elapsed();
            // Every marked payable has to be settled. A partial run would look faster than the
            // plain updates, which touch all of them.
            Check(r.ok() && r.value.done == settled, "the settlement failed");
        }
        {
            DbConnection db(Params(viaPlain));
            QElapsedTimer t;
            t.start();
            // Stands for the search without its dataset, so its conditions and joins have to
            // follow the search's whenever those change. The left joins keep payables that have no
            // purchase or order, which here is all of them.
            const DbResult rows = db.query(QStringLiteral(
                "SELECT ACP.ACP_ID, ACP.COP_ID, ACP.ACP_DATEEMITION, ACP.SYS_DATE, ACP.ACP_DATEPAYMENT, ACP.ACP_VALUE, "
                "SUP.SUP_ID, SUP.SUP_NAME, SUP.SUP_FANTASY, DVB.DVB_ID, DVB.DVB_NUMBER, DVB.DVB_DATE, ACP.ACP_NUMBERPARC, "
                "ACP.ACP_VALUEDOWNLOADED, USU.USU_LOGIN, ACP.ACP_STATUS, ACP.ACP_DATEVENCTO, COP.COP_NAME, PAY.PAY_GERBILLET, "
                "PAY.PAY_ID, PAY.PAY_DESCRIPTION, ACP.ACP_VALUEACRESC, ACP.ACP_ID_LINK, ACP.ACP_NOTE, ACP.ACP_VALUEDISCOUNT, "
                "ODB.ODB_ID, ODB.ODB_NUMBER, ACP.ACP_NUMBERTIT, ACP.ACP_TYPEDOC, ACP.ACP_DATEREDUCTION "
                "FROM ACCOUNTPAYABLE ACP INNER JOIN COMPANY COP ON COP.COP_ID = ACP.COP_ID "
                "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ACP.SUP_ID INNER JOIN USERS USU ON USU.USU_ID = ACP.USU_ID "
                "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = ACP.DVB_ID LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = ACP.ODB_ID "
                "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACP.PAY_ID, DVB.PAY_ID, ODB.PAY_ID) "
                "WHERE ACP.ACP_STATUS <> 'I' AND ACP.COP_ID = 1 AND ACP.ACP_STATUS = 'O' AND ACP.ACP_DATEPAYMENT IS NULL "
                "AND ACP.ACP_DATEVENCTO >= CURRENT_DATE ORDER BY ACP.ACP_DATEPAYMENT, ACP.ACP_DATEVENCTO, ACP.ACP_ID"));
            selected = rows.rowCount();
            selectMs = t.elapsed();
            t.restart();
            // Prepared once, but inside the timed part, so its cost counts in updateMs.
            DbStatement update = db.prepare(QStringLiteral(
                "UPDATE ACCOUNTPAYABLE SET ACP_DATEREDUCTION = CURRENT_DATE, ACP_VALUEDOWNLOADED = ACP_VALUE, USU_ID = 1, "
                "TPT_ID = 1, ACP_DATEPAYMENT = CURRENT_DATE WHERE ACP_ID = :ID"));
            for (int id : marked) {
                // One transaction for each payable, as on the settlement side. A single one around
                // the loop would make the baseline cheaper and the ratio meaningless.
                DbTransaction tx = db.begin();
                update.execute(tx, QVariantList{id});
                tx.commit();
            }
            updateMs = t.elapsed();
        }
        // Equal counts show that both searches cover the same payables; if they differ, the ratio
        // would compare different work, so nothing is printed.
        Check(listed == selected, "the search and the bare select differ");
        std::printf("payables search over %d open payables (%d listed)\n", payables, listed);
        std::printf("  bare SELECT               : %8lld ms\n", qlonglong(selectMs));
        std::printf("  TDMAccPayble::Search      : %8lld ms\n", qlonglong(searchMs));
        // Above 1 means the window's search is slower: 1300 ms against 1000 ms prints 1.30.
        std::printf("  search / select           : %8.2f x  (aim <= 1.3)\n", ratio(searchMs, selectMs));
        std::printf("settlement of %d marked payables\n", settled);
        std::printf("  plain prepared updates    : %8lld ms\n", qlonglong(updateMs));
        std::printf("  SettlePayables            : %8lld ms\n", qlonglong(settleMs));
        std::printf("  settlement / updates      : %8.2f x  (aim <= 2)\n", ratio(settleMs, updateMs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
