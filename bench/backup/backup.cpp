// Times the backup of a generated shop database (100,000 products, 50,000 sales with
// three items each) through the services manager, as the backup form runs it
// (verbose, every line handed over), beside gbak -b on the same file with the same
// Classic-mode engine, and the zip of the backup file. Prints the figures; asserts
// nothing.
//     build/bench/bench_backup [runs]
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/fbservice/FbBackup.h"
#include "platform/net/ZipArchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// SALEITEM ends with kSales * kItemsPerSale rows, 150,000 at these figures. kProducts is also the
// modulus that picks an item's product, so a change here keeps the references valid.
constexpr int kProducts = 100000;
constexpr int kSales = 50000;
constexpr int kItemsPerSale = 3;

// Builds the database at path from nothing: tables first, then the rows in one transaction. A
// failed creation ends the whole process with exit code 1, so the caller gets no status to look
// at.
void generate(const QString& path)
{
    QString error;
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    DbConnection db(p);
    // SALEITEM comes last because its REFERENCES clauses need SALE and PRODUCT to exist. The
    // tables must also stand before the prepares below, which name them.
    for (const char* ddl : {
             "CREATE TABLE PRODUCT (PRD_ID INTEGER NOT NULL PRIMARY KEY, PRD_BARCODE VARCHAR(14), "
             "PRD_DESCRIPTION VARCHAR(120) NOT NULL, PRD_UNIT CHAR(3), PRD_PRICE DECIMAL(10,2), PRD_COST DECIMAL(10,2), "
             "PRD_STOCK FLOAT, PRD_NCM VARCHAR(8), PRD_STATUS CHAR(1) DEFAULT 'A', PRD_NOTE BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
             "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
             "CREATE INDEX PRODUCT_IDX1 ON PRODUCT (PRD_BARCODE)",
             "CREATE INDEX PRODUCT_IDX2 ON PRODUCT (PRD_DESCRIPTION)",
             "CREATE TABLE SALE (SAL_ID INTEGER NOT NULL PRIMARY KEY, SAL_DATE TIMESTAMP, PEO_ID INTEGER, "
             "SAL_TOTAL DECIMAL(10,2), SAL_DISCOUNT DECIMAL(10,2), SAL_STATUS CHAR(1) DEFAULT 'A', "
             "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
             "CREATE TABLE SALEITEM (SIT_ID INTEGER NOT NULL PRIMARY KEY, SAL_ID INTEGER NOT NULL REFERENCES SALE(SAL_ID), "
             "PRD_ID INTEGER NOT NULL REFERENCES PRODUCT(PRD_ID), SIT_QTDE FLOAT, SIT_VALUE DECIMAL(10,2), "
             "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
         })
        db.executeDirect(QString::fromLatin1(ddl));
    // One transaction holds all 300,000 inserts, which spares a commit for each row.
    DbTransaction tx = db.begin();
    DbStatement prd = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, PRD_BARCODE, PRD_DESCRIPTION, PRD_UNIT, PRD_PRICE, PRD_COST, PRD_STOCK, PRD_NCM) "
        "VALUES (:ID, :BAR, :DESCR, 'UN', :PRICE, :COST, :STOCK, '19059090')"));
    // The values derive from i, so two runs generate the same products. The bar code is 789 plus i
    // padded to ten digits: product 1 gets 7890000000001, 13 characters, which fits VARCHAR(14).
    for (int i = 1; i <= kProducts; ++i)
        prd.execute(tx, QVariantList{i, QStringLiteral("789%1").arg(i, 10, 10, QLatin1Char('0')),
                                     QStringLiteral("PRODUTO GERADO NÚMERO %1 PACOTE %2G").arg(i).arg(i % 900 + 100),
                                     QVariant::fromValue(Money::fromUnits(10000 + i % 50000)),
                                     QVariant::fromValue(Money::fromUnits(6000 + i % 30000)), double(i % 250)});
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO SALE (SAL_ID, SAL_DATE, PEO_ID, SAL_TOTAL, SAL_DISCOUNT) VALUES (:ID, :DT, 888888, :TOTAL, 0)"));
    DbStatement item = db.prepare(QStringLiteral(
        "INSERT INTO SALEITEM (SIT_ID, SAL_ID, PRD_ID, SIT_QTDE, SIT_VALUE) VALUES (:ID, :SAL, :PRD, 1, :VALUE)"));
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    int itemId = 0;
    // Sales lie 300 seconds apart, so the 50,000 of them spread over about 174 days. A sale goes
    // in before its items because their SAL_ID refers to it.
    for (int s = 1; s <= kSales; ++s) {
        sale.execute(tx, QVariantList{s, start.addSecs(qint64(s) * 300), QVariant::fromValue(Money::fromUnits(30000 + s % 9000))});
        // itemId runs on across sales and so stays unique. The product number wraps at kProducts
        // and then gains 1, which keeps it within 1 to 100,000: sale 1 takes products 8, 21 and
        // 34.
        for (int k = 0; k < kItemsPerSale; ++k)
            item.execute(tx, QVariantList{++itemId, s, (s * 7 + k * 13) % kProducts + 1,
                                          QVariant::fromValue(Money::fromUnits(10000 + k))});
    }
    tx.commit();
}

// Takes its own copy to sort, so the caller's list keeps its order. The list must not be empty.
// With an even count the upper of the two middle values is returned: 10, 20, 30, 40 gives 30.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, so the lists given to median hold at
    // least one figure.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QString error;
    if (!PrepareFirebirdRoot(dir.filePath(QStringLiteral("firebird")), &error)) {
        std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
        return 1;
    }
    // Set before generate opens the first database, since the engine looks up its root through
    // this variable. The gbak process started further down inherits it and so works with the same
    // root.
    qputenv("FIREBIRD", QFile::encodeName(dir.filePath(QStringLiteral("firebird"))));

    const QString db = dir.filePath(QStringLiteral("loja.fdb"));
    QElapsedTimer clock;
    clock.start();
    generate(db);
    std::printf("generated %d products, %d sales, %d items in %.1f s (%.1f MiB)\n", kProducts, kSales,
                kSales * kItemsPerSale, clock.elapsed() / 1000.0, QFileInfo(db).size() / 1048576.0);

    std::vector<double> service, gbak, zip;
    // These are overwritten in each run, so the line count and sizes printed at the end are those
    // of the last run.
    qint64 lines = 0, fbkSize = 0, zipSize = 0;
    for (int run = 0; run < runs; ++run) {
        const QString fbk = dir.filePath(QStringLiteral("svc.fbk"));
        // The previous run's backup goes away before the clock restarts, so deleting it is not
        // part of the measured time. The gbak side below does the same.
        QFile::remove(fbk);
        lines = 0;
        clock.restart();
        // The callback merely counts, which keeps the caller's share of the time small while every
        // line is still handed over.
        FbBackupDatabase(db, fbk, QStringLiteral("SYSDBA"), QString(), {[&](const QString&) { ++lines; }, {}});
        service.push_back(clock.elapsed());
        fbkSize = QFileInfo(fbk).size();

        const QString zipFile = dir.filePath(QStringLiteral("svc.zip"));
        clock.restart();
        if (!ZipFiles(zipFile, {fbk}, &error)) {
            std::fprintf(stderr, "zip: %s\n", qPrintable(error));
            return 1;
        }
        zip.push_back(clock.elapsed());
        zipSize = QFileInfo(zipFile).size();

        const QString gbk = dir.filePath(QStringLiteral("gbak.fbk"));
        QFile::remove(gbk);
        clock.restart();
        // execute waits for gbak to end, so this figure includes starting the process, which the
        // services side does not have. A negative result means gbak crashed or could not be
        // started.
        const int rc = QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"),
                                                                  QStringLiteral("SYSDBA"), db, gbk});
        gbak.push_back(clock.elapsed());
        if (rc != 0) {
            std::fprintf(stderr, "gbak -b failed (%d)\n", rc);
            return 1;
        }
    }
    const double s = median(service), g = median(gbak), z = median(zip);
    std::printf("backup through the services manager (verbose, %lld lines): %.0f ms  (%.1f MiB)\n", lines, s,
                fbkSize / 1048576.0);
    std::printf("gbak -b on the same file:                                  %.0f ms\n", g);
    // This divides one median by the other, so the two figures may come from different runs. Below
    // 1 the services manager was the faster side.
    std::printf("ratio services / gbak:                                     %.2f  (aim: at most 1.20)\n", s / g);
    std::printf("zip of the backup file:                                    %.0f ms  (%.1f MiB)\n", z, zipSize / 1048576.0);
    std::printf("medians of %d runs\n", runs);
    return 0;
}
