// Backup and restore through the services manager, on embedded scratch databases:
// the round trip keeps metadata and rows, a database another connection holds open
// is backed up as committed, and every failure is an error, never a silent success.
#include "platform/fbservice/FbBackup.h"
#include "platform/fbservice/FbServiceAddress.h"
#include "platform/fbservice/FbServiceError.h"
#include "platform/fbservice/tests/DbSnapshot.h"

#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

DbConnectionParams sysdba(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

// A small shop-like schema with every kind of object a restore must bring back.
QString makeShopDatabase(const QString& hint)
{
    const QString path = TestEnv::createDatabase(hint);
    DbConnection db(sysdba(path));
    // The order matters: PRODUCT refers to GRP, the index, trigger and procedure need PRODUCT, and
    // the trigger calls GEN_PRODUCT.
    for (const char* ddl : {
             "CREATE TABLE GRP (GRP_ID INTEGER NOT NULL PRIMARY KEY, GRP_NAME VARCHAR(40) NOT NULL)",
             "CREATE TABLE PRODUCT (PRD_ID INTEGER NOT NULL PRIMARY KEY, GRP_ID INTEGER REFERENCES GRP(GRP_ID), "
             "PRD_NAME VARCHAR(60) NOT NULL, PRD_PRICE DECIMAL(10,2) DEFAULT 0, PRD_NOTE BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
             "PRD_STATUS CHAR(1) DEFAULT 'A', SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
             "CREATE INDEX PRODUCT_IDX1 ON PRODUCT (PRD_NAME)",
             "CREATE GENERATOR GEN_PRODUCT",
             "CREATE TRIGGER PRODUCT_BI FOR PRODUCT BEFORE INSERT AS BEGIN IF (NEW.PRD_ID IS NULL) THEN "
             "NEW.PRD_ID = GEN_ID(GEN_PRODUCT, 1); END",
             "CREATE PROCEDURE SP_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM PRODUCT INTO :N; SUSPEND; END",
         })
        db.executeDirect(QString::fromLatin1(ddl));
    // Group 1 must exist before the products, whose foreign key points to it.
    db.execute(QStringLiteral("INSERT INTO GRP VALUES (1, 'Mercearia')"));
    DbTransaction tx = db.begin();
    DbStatement ins = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (GRP_ID, PRD_NAME, PRD_PRICE, PRD_NOTE) VALUES (1, :NAME, :PRICE, :NOTE)"));
    // PRD_ID is left out, so the trigger draws it from GEN_PRODUCT. Every seventh row gets 300
    // bytes filled from its index (i = 7 gives 300 times 0x07), the others an empty array. The
    // accented names take non-ASCII text through the round trip.
    for (int i = 0; i < 500; ++i)
        ins.execute(tx, QVariantList{QStringLiteral("Café torrado nº %1").arg(i),
                                     QVariant::fromValue(Money::fromUnits(12345 + i * 100)),
                                     QByteArray(i % 7 == 0 ? 300 : 0, char(i))});
    tx.commit();
    // Set after the inserts, because each of them advances the generator: set before, it would end
    // at 1277. The 500 rows do not explain 777, so the restore has to carry the value over itself.
    db.executeDirect(QStringLiteral("SET GENERATOR GEN_PRODUCT TO 777"));
    return path;
}

// The case name appears in the message of a failed expectation. Drive C has only one character
// before its colon and so is no host, while LocalHost:C:\Dados\LOJA.FDB splits at the first colon
// and keeps the drive in the path.
TEST(FbServiceAddress, ServerTextsGoToTheServersManagerAndPathsStayEmbedded)
{
    const struct {
        const char* name;
        const char* database;
        const char* manager;
        const char* path;
        bool embedded;
    } cases[] = {
        {"plain_path", "/dados/loja.fdb", "service_mgr", "/dados/loja.fdb", true},
        {"host_and_path", "servidor:/dados/loja.fdb", "servidor:service_mgr", "/dados/loja.fdb", false},
        {"host_port_and_path", "127.0.0.1/3051:/dados/loja.fdb", "127.0.0.1/3051:service_mgr", "/dados/loja.fdb", false},
        {"windows_drive_is_no_host", "C:\\dados\\loja.fdb", "service_mgr", "C:\\dados\\loja.fdb", true},
        {"blanks_around", "  servidor:loja  ", "servidor:service_mgr", "loja", false},
        {"windows_path_on_a_server", "LocalHost:C:\\Dados\\LOJA.FDB", "LocalHost:service_mgr", "C:\\Dados\\LOJA.FDB", false},
        {"relative_path", "Tivra.fdb", "service_mgr", "Tivra.fdb", true},
        {"empty", "", "service_mgr", "", true},
    };
    for (const auto& c : cases) {
        const FbServiceAddress a = ServiceAddressFor(QString::fromLatin1(c.database));
        EXPECT_EQ(a.manager, QString::fromLatin1(c.manager)) << c.name;
        EXPECT_EQ(a.path, QString::fromLatin1(c.path)) << c.name;
        EXPECT_EQ(a.embedded, c.embedded) << c.name;
    }
}

// Both snapshots are taken at the end, with the original unchanged since the backup, so a
// difference between them comes from the round trip.
TEST(FbBackup, RoundTripRestoresEqualMetadataAndRowsAndReportsVerboseLines)
{
    const QString original = makeShopDatabase(QStringLiteral("shop"));
    const QString backup = TestEnv::newDir(QStringLiteral("bk")) + QStringLiteral("/shop.fbk");
    QStringList lines;
    FbBackupDatabase(original, backup, QStringLiteral("SYSDBA"), QString(),
                     {[&](const QString& line) { lines << line; }, {}});
    // ASSERT ends the test here; without a backup file the restore below could only add a second
    // error.
    ASSERT_TRUE(QFileInfo(backup).size() > 0);
    EXPECT_GT(lines.size(), 12) << "verbose output drives the progress bar";
    EXPECT_TRUE(lines.filter(QStringLiteral("PRODUCT")).size() > 0) << lines.join(QLatin1Char('\n')).toStdString();

    const QString restored = TestEnv::newDatabasePath(QStringLiteral("restored"));
    QStringList restoreLines;
    FbRestoreDatabase(backup, restored, QStringLiteral("SYSDBA"), QString(), false,
                      {[&](const QString& line) { restoreLines << line; }, {}});
    EXPECT_FALSE(restoreLines.isEmpty());
    const QStringList before = DbSnapshot(original);
    const QStringList after = DbSnapshot(restored);
    // Two empty snapshots would also give an empty diff, so this first proves that the 500 product
    // rows were read.
    EXPECT_GT(before.filter(QStringLiteral("row|PRODUCT|")).size(), 499);
    // Compared as text, so that a failure prints the lines that differ.
    EXPECT_EQ(SnapshotDiff(before, after).toStdString(), "");
}

// The point of sale keeps the file open all day: the backup runs beside it and takes
// what was committed, not the open sale.
TEST(FbBackup, DatabaseHeldOpenByAnotherConnectionIsBackedUpAsCommitted)
{
    const QString original = makeShopDatabase(QStringLiteral("inuse"));
    DbConnection pos(sysdba(original));
    // This transaction stays uncommitted while the backup runs, so the backup must still see
    // 'Mercearia'.
    DbTransaction open = pos.begin();
    DbStatement upd = pos.prepare(QStringLiteral("UPDATE GRP SET GRP_NAME = 'aberta' WHERE GRP_ID = 1"));
    upd.execute(open, QVariantList{});

    const QString backup = TestEnv::newDir(QStringLiteral("inuse")) + QStringLiteral("/inuse.fbk");
    FbBackupDatabase(original, backup, QStringLiteral("SYSDBA"), QString());
    // Committed only now: the original holds 'aberta' from here on, while the restored copy must
    // show the value from the time of the backup.
    open.commit();

    const QString restored = TestEnv::newDatabasePath(QStringLiteral("inuse-restored"));
    FbRestoreDatabase(backup, restored, QStringLiteral("SYSDBA"), QString(), false);
    DbConnection check(sysdba(restored));
    EXPECT_EQ(check.queryValue(QStringLiteral("SELECT GRP_NAME FROM GRP WHERE GRP_ID = 1")).toString(),
              QStringLiteral("Mercearia"));
}

TEST(FbBackup, FailuresAreErrorsWithTheServersMessage)
{
    const QString good = makeShopDatabase(QStringLiteral("fail"));
    const QString folder = TestEnv::newDir(QStringLiteral("fail"));
    const QString goodBackup = folder + QStringLiteral("/good.fbk");
    // Made before the cases, since the restore over an existing database needs a real backup;
    // otherwise it would fail for another reason.
    FbBackupDatabase(good, goodBackup, QStringLiteral("SYSDBA"), QString());

    // The lambdas hold folder, good and goodBackup by reference and run in the loop below, while
    // these are still alive.
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"missing_database",
         [&] { FbBackupDatabase(folder + QStringLiteral("/absent.fdb"), folder + QStringLiteral("/a.fbk"),
                                QStringLiteral("SYSDBA"), QString()); }},
        {"backup_folder_missing",
         [&] { FbBackupDatabase(good, folder + QStringLiteral("/no/such/dir/b.fbk"), QStringLiteral("SYSDBA"), QString()); }},
        {"empty_database_text", [&] { FbBackupDatabase(QString(), folder + QStringLiteral("/c.fbk"), QStringLiteral("SYSDBA"), QString()); }},
        {"restore_over_existing_without_replace",
         [&] { FbRestoreDatabase(goodBackup, good, QStringLiteral("SYSDBA"), QString(), false); }},
        {"restore_of_a_file_that_is_no_backup",
         [&] { FbRestoreDatabase(good, folder + QStringLiteral("/d.fdb"), QStringLiteral("SYSDBA"), QString(), false); }},
        {"server_that_does_not_answer",
         [&] { FbBackupDatabase(QStringLiteral("127.0.0.1/1:/dados/loja.fdb"), QStringLiteral("/tmp/x.fbk"),
                                QStringLiteral("SYSDBA"), QStringLiteral("x")); }},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        try {
            c.run();
            // Reached only when the call returned normally. ADD_FAILURE records the failure
            // without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FbServiceError& e) {
            // Only FbServiceError is caught; an exception of another type leaves the loop and
            // fails the test.
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        }
        // Each failure must come within 30 seconds, the refused or unanswered connection included.
        // The time is checked after the call returns; it does not interrupt one that hangs.
        EXPECT_LT(clock.elapsed(), 30000) << c.name;
    }
    // a.fbk is the target of the missing_database case, which must leave no file behind.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.fbk")));
    // The failed restore left the database it refused to overwrite intact.
    EXPECT_EQ(DbSnapshot(good).filter(QStringLiteral("row|PRODUCT|")).size(), 500);
}

} // namespace
