// The shared library as the back office loads it: by name from the program folder,
// its five exports looked up with dlsym; and the command-line front over it.
#include "schema/SchemaProcedures.h"
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/testsupport/ShopDatabase.h"

#include "platform/base/ProgramDir.h"
#include "platform/testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using Action = int (*)(const char*);

// Loads the library once for the whole suite and leaves the handle in a static that each test uses
// to look up exports. The tests drive the library through the ini file, the database path they
// pass and the day log, so the ini is the state that has to be reset between them.
class LoadedLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The back office finds the library beside itself, in the program folder.
        const QString target = ProgramFile(QStringLiteral("libZafirantaDll.so"));
        // QFile::copy refuses to overwrite, so a library left by an earlier run has to go first.
        // The result is ignored because having no file there is the normal case.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"), target));
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load rather than a call in the middle of a test. RTLD_LOCAL keeps its symbols out of the
        // global scope, which leaves dlsym on this handle as the way in.
        handle = dlopen(QFile::encodeName(target).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // The handle is still null when the copy or the load failed.
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
    // Runs even after a failed assertion in the test body, so one test's ini never reaches the
    // next.
    void TearDown() override { WriteZafirantaIni(QString()); }

    // Finds one of the exports that take a database path and answer an int; VersionDll has another
    // signature and is looked up separately. The check is an EXPECT because the ASSERT macros only
    // work in functions returning void.
    static Action action(const char* name)
    {
        auto f = reinterpret_cast<Action>(dlsym(handle, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    // Static because googletest builds a new fixture object for each test.
    static inline void* handle = nullptr;
};

TEST_F(LoadedLibrary, VersionIsAnsweredWithoutIniOrDatabase)
{
    WriteZafirantaIni(QString());
    auto version = reinterpret_cast<const char* (*)()>(dlsym(handle, "VersionDll"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "418");
    // Compares the two pointers, not the texts: repeated calls must answer the same address, so a
    // caller has nothing to free.
    EXPECT_EQ(version(), version());
}

TEST_F(LoadedLibrary, WithoutTheIniEveryActionWritesOneConnectionLineWithEmptyBracketsAndAnswersMinusOne)
{
    WriteZafirantaIni(QString());
    ScratchDb db(QStringLiteral("noini"));
    for (const char* name : {"DropProcedure", "UpdateDataBaseZafiranta", "CreatedProcedure", "UpdateVersion"}) {
        // A new mark for each export, so that the count of one line below covers that call alone.
        DayLogMark mark;
        EXPECT_EQ(action(name)(QFile::encodeName(db.path()).constData()), -1) << name;
        const QStringList lines = mark.lines();
        ASSERT_EQ(lines.size(), 1) << name << ": " << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao conectar DataBase[] "))) << lines[0].toStdString();
    }
}

TEST_F(LoadedLibrary, AnIniWithoutItsDatabaseSectionIsReportedAsSuchNotAsMissing)
{
    WriteZafirantaIni(QString());
    QFile ini(TestEnv::home() + QStringLiteral("/Zafiranta.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The keys are there but no [DATABASE] heading stands above them, which must give a different
    // message from a missing file.
    ini.write("Database=/dados/loja.fdb\r\nUser_Name=SYSDBA\r\n");
    // Closing flushes the text to disk before the library opens the file.
    ini.close();
    ScratchDb db(QStringLiteral("badini"));
    DayLogMark mark;
    EXPECT_EQ(action("UpdateVersion")(QFile::encodeName(db.path()).constData()), -1);
    EXPECT_EQ(mark.lines(), QStringList{QStringLiteral("Erro ao conectar DataBase[] arquivo de configuração %1 sem a seção [DATABASE]")
                                            .arg(ini.fileName())});
}

// The log-on's sequence on a shop database whose version row the library must write.
TEST_F(LoadedLibrary, LogOnSequenceUpgradesRecreatesProceduresAndRecordsTheVersion)
{
    ScratchDb db(QStringLiteral("logon"));
    db.exec(QStringLiteral("CREATE TABLE SOFTWAREVERSION (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, "
                           "SFT_ID INTEGER NOT NULL PRIMARY KEY, SFT_MAJOR INTEGER, SFT_MINOR INTEGER, SFT_RELEASE INTEGER, "
                           "SFT_BUILD INTEGER, SFT_NAME VARCHAR(30), SFT_VERSION VARCHAR(30))"));
    // Version 416 under SFT_ID 1 lets the final check tell an updated row from an untouched one:
    // the id must still be 1 while the version becomes 418.
    db.exec(QStringLiteral("INSERT INTO SOFTWAREVERSION (SFT_ID, SFT_NAME, SFT_VERSION) VALUES (1, 'ZafirantaDll', '416')"));
    db.db().close();
    WriteZafirantaIni(db.path());
    // Keeps the encoded path alive, since the calls below receive a bare pointer into it.
    const QByteArray path = QFile::encodeName(db.path());
    DayLogMark mark;
    for (const char* name : {"DropProcedure", "UpdateDataBaseZafiranta", "CreatedProcedure"})
        EXPECT_EQ(action(name)(path.constData()), 0) << name;
    // A first upgrade is complete, keys to later tables included.
    EXPECT_EQ(action("UpdateVersion")(path.constData()), 0);
    // The database was created without procedures, so a drop that was sent anyway would show up
    // here as a failure.
    EXPECT_TRUE(mark.grep(QStringLiteral("Erro ao Executar DROP PROCEDURE ")).isEmpty());
    QStringList creators, progress;
    for (const ProcedureCreator& c : ProcedureCreators())
        creators << QLatin1String(c.creator);
    for (const QString& l : mark.lines())
        if (creators.contains(l))
            progress << l;
    // Other log lines were filtered out, so this fails on a creator that is missing, repeated or
    // out of order.
    EXPECT_EQ(progress, creators);
    db.reopen();
    // In SQL a NULL operand makes the whole concatenation NULL, so a single unfilled column also
    // fails the comparison.
    EXPECT_EQ(db.value(QStringLiteral("SELECT SFT_ID || '/' || SFT_NAME || '/' || SFT_VERSION || '/' || SYS_DATE FROM SOFTWAREVERSION")),
              QStringLiteral("1/ZafirantaDll/418/%1").arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'USERS'")), QStringLiteral("1"));
}

// Two programs that both find a database to upgrade and both run the log-on's four
// steps at once: the second waits for the first at every step, both succeed, and the
// database holds the schema and the seeded rows of one upgrade, nothing twice.
TEST_F(LoadedLibrary, TwoProgramsUpgradingOneDatabaseAtOnceLeaveOneUpgrade)
{
    ScratchDb db(QStringLiteral("twice-at-once"));
    db.db().close();
    WriteZafirantaIni(db.path());
    const QString tool = QStringLiteral(TIVRA_BIN_DIR "/ZafirantaTool");
    QStringList chain;
    // bash -c assigns the arguments after the command text to $0 and $1, here the tool and the
    // database path. Quoting them inside the chain keeps paths with spaces whole.
    for (const char* step : {"DropProcedure", "UpdateDataBaseZafiranta", "CreatedProcedure", "UpdateVersion"})
        chain << QStringLiteral("\"$0\" %1 \"$1\"").arg(QLatin1String(step));
    QProcess first, second;
    // Both chains start before either is waited for. The && ends a chain at its first failing
    // step, and that step's exit code becomes the one checked below.
    for (QProcess* p : {&first, &second})
        p->start(QStringLiteral("bash"), {QStringLiteral("-c"), chain.join(QStringLiteral(" && ")), tool, db.path()});
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString() << p->readAllStandardError().toStdString();
    }
    db.reopen();
    ScratchDb once(QStringLiteral("once"), ShopDatabaseTemplate());
    const QStringList expected = MetadataSnapshot(once.db());
    const QStringList actual = MetadataSnapshot(db.db());
    EXPECT_TRUE(actual == expected) << Difference(expected, actual);
    // The version row carries the day each was written.
    const QSet<QString> dated{QStringLiteral("SOFTWAREVERSION.SYS_DATE")};
    const QStringList rows = TableRows(db.db(), dated);
    const QStringList expectedRows = TableRows(once.db(), dated);
    // Rows are compared as sorted text, so insertion order does not matter, but a row seeded twice
    // appears as an extra line.
    EXPECT_TRUE(rows == expectedRows) << Difference(expectedRows, rows);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'")), QStringLiteral("1"));
}

// The upgrade killed while it fills a NOT NULL column that it adds to a table with rows
// (the fill waits behind a clerk's unfinished change of one row, where a long fill
// would be): the next log-on's upgrade completes the column, values and flag, and
// records the version.
TEST_F(LoadedLibrary, UpgradeKilledWhileFillingANewNotNullColumnIsCompletedByTheNext)
{
    ScratchDb db(QStringLiteral("killed-fill"));
    db.exec(QStringLiteral("CREATE TABLE ITEMPOINTSALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IPT_ID INTEGER NOT NULL, "
                           "POS_ID INTEGER NOT NULL, PST_ID INTEGER NOT NULL, IPS_ID INTEGER NOT NULL, PRD_ID INTEGER NOT NULL)"));
    for (int i = 1; i <= 3; ++i)
        db.exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID) VALUES (%1, 1, 1, %1, 7)").arg(i));
    const QString columns = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ITEMPOINTSALE'");
    // Six columns at this point; a different count later means the upgrade has committed a new
    // one.
    const QString before = db.value(columns);
    DbTransaction clerk = db.db().begin();
    // Left uncommitted, this holds row 2, so a fill that has to write every row cannot get past
    // it.
    clerk.execute(QStringLiteral("UPDATE ITEMPOINTSALE SET PRD_ID = 8 WHERE IPS_ID = 2"));

    WriteZafirantaIni(db.path());
    const QString tool = QStringLiteral(TIVRA_BIN_DIR "/ZafirantaTool");
    QProcess upgrade;
    upgrade.start(tool, {QStringLiteral("UpdateDataBaseZafiranta"), db.path()});
    ASSERT_TRUE(upgrade.waitForStarted(10000));
    QDeadlineTimer patience(120000);
    // Ends when a new column is visible, the tool has exited or two minutes have passed; the two
    // assertions that follow tell these apart.
    while (db.value(columns) == before && upgrade.state() == QProcess::Running && !patience.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(upgrade.state(), QProcess::Running) << upgrade.readAllStandardOutput().toStdString();
    ASSERT_NE(db.value(columns), before);
    QThread::msleep(300); // well inside the fill, which waits for the clerk
    upgrade.kill();
    ASSERT_TRUE(upgrade.waitForFinished(30000));
    // Releases row 2 and restores its PRD_ID to 7, which is why the check below expects all three
    // rows with 7.
    clerk.rollback();

    for (const char* step : {"UpdateDataBaseZafiranta", "UpdateVersion"}) {
        QProcess again;
        again.start(tool, {QLatin1String(step), db.path()});
        ASSERT_TRUE(again.waitForFinished(240000));
        EXPECT_EQ(again.exitCode(), 0) << step << again.readAllStandardOutput().toStdString();
    }
    db.reopen();
    // RDB$NULL_FLAG is 1 for a NOT NULL column and may be NULL otherwise, hence the COALESCE.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COALESCE(RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = 'ITEMPOINTSALE' AND RDB$FIELD_NAME = 'IPS_QUANTIDY'")),
              QStringLiteral("1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ITEMPOINTSALE WHERE IPS_QUANTIDY = 0 AND PRD_ID = 7")),
              QStringLiteral("3"));
    ScratchDb fresh(QStringLiteral("killed-fill-new"), ShopDatabaseTemplate());
    // The killed run may have stopped before later columns of the table, so the full count is
    // compared with that of a new database.
    EXPECT_EQ(db.value(columns), fresh.value(columns));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SFT_VERSION FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'")),
              QStringLiteral("418"));
}

TEST_F(LoadedLibrary, CommandLineFrontAnswersAsTheExports)
{
    QProcess tool;
    tool.start(QStringLiteral(TIVRA_BIN_DIR "/ZafirantaTool"), {QStringLiteral("VersionDll")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardOutput().trimmed(), QByteArray("418"));

    WriteZafirantaIni(QString());
    tool.start(QStringLiteral(TIVRA_BIN_DIR "/ZafirantaTool"),
               {QStringLiteral("UpdateDataBaseZafiranta"), TestEnv::newDatabasePath(QStringLiteral("tool"))});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Exit code 1 stands for an action that failed, here for want of the ini; the unknown step
    // name below gives 2.
    EXPECT_EQ(tool.exitCode(), 1);
    tool.start(QStringLiteral(TIVRA_BIN_DIR "/ZafirantaTool"), {QStringLiteral("Upgrade")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2);
}

} // namespace
