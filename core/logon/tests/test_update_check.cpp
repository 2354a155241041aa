// The update check against a scratch update database: its own settings file, the
// version compared by number, and the updater started only when a version differs.
#include "core/base/MessageRecorder.h"
#include "core/logon/UpdateCheck.h"
#include "core/logon/tests/LogonFixture.h"

#include <QDir>

namespace {

// Runs CheckSoftwareUpdate() against one update database, filled once for the suite and only read
// by the tests. A test first calls writeSettings(), which points the ini file at that database,
// and then check(), which passes in the shop's document and the running version and records each
// program start instead of making it. The answer is true only when an updater was started;
// failures leave a line in the day log and let the log-on go on.
class UpdateCheck : public LogonFixture
{
protected:
    // Runs once before the first test, so it is static and can use only static helpers such as
    // updatePath() and paramsFor().
    static void SetUpTestSuite()
    {
        updatePath() = TestEnv::createDatabase(QStringLiteral("update"));
        DbConnection c(paramsFor(updatePath()));
        for (const char* ddl : {
                 "CREATE TABLE CUSTOMER (CUST_ID INTEGER NOT NULL PRIMARY KEY, CUST_DOC VARCHAR(20), CUST_STATUS CHAR(1))",
                 "CREATE TABLE SOFTWARE (SOFT_ID INTEGER NOT NULL PRIMARY KEY, SOFT_CODE VARCHAR(20))",
                 "CREATE TABLE SOFTWAREVERSION (SOFTVER_ID INTEGER NOT NULL PRIMARY KEY, SOFT_ID INTEGER, "
                 "SOFTVER_MAJOR INTEGER, SOFTVER_MINOR INTEGER, SOFTVER_RELEASE INTEGER, SOFTVER_BUILD VARCHAR(5), "
                 "SOFTVER_RELEASEDATE DATE, SOFTVER_URL VARCHAR(200))",
                 "CREATE TABLE CUSTOMERXSOFTWARE (CUST_ID INTEGER, SOFTVER_ID_REQUIRED INTEGER)",
             })
            c.executeDirect(QString::fromLatin1(ddl));
        // The maker's side lets its update user read, nothing more.
        for (const char* table : {"CUSTOMER", "SOFTWARE", "SOFTWAREVERSION", "CUSTOMERXSOFTWARE"})
            c.executeDirect(QStringLiteral("GRANT SELECT ON %1 TO PUBLIC").arg(QLatin1String(table)));
        c.execute(QStringLiteral("INSERT INTO SOFTWARE VALUES (1, 'TIVRA')"));
        c.execute(QStringLiteral("INSERT INTO SOFTWARE VALUES (2, 'OUTRO')"));
        c.execute(QStringLiteral("INSERT INTO SOFTWAREVERSION VALUES (10, 1, 1, 4, 5, '0', '2026-01-02', 'http://x')"));
        c.execute(QStringLiteral("INSERT INTO SOFTWAREVERSION VALUES (11, 1, 1, 4, 6, '0', '2026-02-02', 'http://y')"));
        // A version of the other program, far from the TIVRA ones: if the check ignored SOFT_ID,
        // shop 444 would be sent to 9.9.9.9.
        c.execute(QStringLiteral("INSERT INTO SOFTWAREVERSION VALUES (12, 2, 9, 9, 9, '9', '2026-02-02', 'http://z')"));
        // Shop 111 must run 1.4.5.0, shop 222 1.4.6.0, shop 333 is inactive, shop 444
        // is listed for another program only.
        c.execute(QStringLiteral("INSERT INTO CUSTOMER VALUES (1, '111', 'A')"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMER VALUES (2, '222', 'A')"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMER VALUES (3, '333', 'I')"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMER VALUES (4, '444', 'A')"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMERXSOFTWARE VALUES (1, 10)"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMERXSOFTWARE VALUES (2, 11)"));
        // Shop 333 has a required version like shop 222, so only its status "I" keeps the updater
        // from starting.
        c.execute(QStringLiteral("INSERT INTO CUSTOMERXSOFTWARE VALUES (3, 11)"));
        c.execute(QStringLiteral("INSERT INTO CUSTOMERXSOFTWARE VALUES (4, 12)"));
    }

    // Holds the path between SetUpTestSuite() and the tests, each of which has a fixture object of
    // its own; an ordinary member would be lost.
    static QString& updatePath()
    {
        static QString p;
        return p;
    }

    // The user and the password are stored scrambled, the rest in plain text. The base TearDown()
    // deletes the file, so a test that does not call this runs without settings.
    void writeSettings(const QString& database, const QString& user = QStringLiteral("UPDATES"))
    {
        IniFile ini(ProgramFile(QStringLiteral("TivraUpdater.ini")));
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("Host"), QStringLiteral("atualiza.example"));
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("Porta"), QStringLiteral("8211"));
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("DataBase"), database);
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("User_Name"), EncodePassword(user));
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("Password"), EncodePassword(QStringLiteral("segredo")));
    }

    struct Started {
        QString name;
        QStringList args;
    };

    // `running` stands for the installed version and `startSucceeds` is the answer of the replaced
    // program start. The attempt is recorded in either case, so `started` counts attempts and not
    // successes.
    bool check(const QString& document, const QString& running, bool startSucceeds = true)
    {
        UpdateCheckServices s;
        s.shopDocument = [document] { return document; };
        s.startProgram = [this, startSucceeds](const QString& name, const QStringList& args) {
            started.append({name, args});
            return startSucceeds;
        };
        s.runningVersion = running;
        return CheckSoftwareUpdate(s);
    }

    void TearDown() override
    {
        // Some tests put empty updater files into the program folder. They must go, because the
        // check chooses the updater by which file exists there.
        QFile::remove(ProgramFile(QStringLiteral("TivraUpdate")));
        QFile::remove(ProgramFile(QStringLiteral("TivraUpdater")));
        LogonFixture::TearDown();
    }

    QList<Started> started;
};

TEST_F(UpdateCheck, WithoutItsSettingsFileNothingIsAsked)
{
    MessageRecorder boxes;
    EXPECT_FALSE(check(QStringLiteral("222"), QStringLiteral("1.4.5.00")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

// Shop 111 must run 1.4.5.0. "00" and "0" are both the number 0, whereas a comparison of the texts
// would start the updater at each log-on.
TEST_F(UpdateCheck, SameVersionByNumberStartsNothing)
{
    writeSettings(updatePath());
    // The program writes its build as two digits, the update database as one.
    EXPECT_FALSE(check(QStringLiteral("111"), QStringLiteral("1.4.5.00")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(QLatin1Char('\n')).toStdString();
}

// -curver is the installed version: with the required one there the updater would
// take every shop for up to date.
TEST_F(UpdateCheck, OtherVersionStartsTheUpdaterWithItsArgumentsAndRetiresTheOldOne)
{
    writeSettings(updatePath());
    // Empty files are enough: only their existence counts, since the start itself is replaced.
    QFile(ProgramFile(QStringLiteral("TivraUpdate"))).open(QIODevice::WriteOnly);
    QFile(ProgramFile(QStringLiteral("TivraUpdater"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(check(QStringLiteral("222"), QStringLiteral("1.4.5.00")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].name, QStringLiteral("TivraUpdate"));
    const QStringList expected{QStringLiteral("-updserver"), QStringLiteral("atualiza.example"),
                               QStringLiteral("-updport"),   QStringLiteral("8211"),
                               QStringLiteral("-curver"),    QStringLiteral("1.4.5.00"),
                               QStringLiteral("-softcode"),  QStringLiteral("TIVRA"),
                               QStringLiteral("-path"),      QDir::cleanPath(ProgramDir()),
                               QStringLiteral("-sdoc"),      QStringLiteral("222"),
                               QStringLiteral("-exename"),   QStringLiteral("Tivra"),
                               QStringLiteral("-runexe"),    QStringLiteral("1")};
    EXPECT_EQ(started[0].args, expected);
    // The older updater is removed once the new one is in the folder.
    EXPECT_FALSE(QFile::exists(ProgramFile(QStringLiteral("TivraUpdater"))));
}

// Neither file exists here. The older name is the fallback, and whether it can be started is left
// to the start itself.
TEST_F(UpdateCheck, OlderUpdaterIsStartedWhenTheNewOneIsMissing)
{
    writeSettings(updatePath());
    EXPECT_TRUE(check(QStringLiteral("222"), QStringLiteral("1.4.5.00")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].name, QStringLiteral("TivraUpdater"));
}

// With an updater that did not start, the answer must be false, because true would tell the caller
// that an update is under way. One attempt, one log line.
TEST_F(UpdateCheck, UpdaterThatDoesNotStartLetsTheLogOnGoOn)
{
    writeSettings(updatePath());
    EXPECT_FALSE(check(QStringLiteral("222"), QStringLiteral("1.4.5.00"), false));
    EXPECT_EQ(started.size(), 1);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("Erro ao iniciar o atualizador "))) << logLines()[0].toStdString();
}

TEST_F(UpdateCheck, NoRequiredVersionForTheShopStartsNothing)
{
    writeSettings(updatePath());
    for (const char* doc : {"999", "333", "444", "", "1' OR '1'='1"}) {
        EXPECT_FALSE(check(QString::fromLatin1(doc), QStringLiteral("1.0.0.00"))) << doc;
    }
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(UpdateCheck, UpdateDatabaseGetsItsOwnCredentialsNeverTheShops)
{
    // The shop's credentials are set to values that differ from those in the updater's settings,
    // so a mix-up would show in the parameters below.
    Config().User_Name = QStringLiteral("LOJA");
    Config().Password = QStringLiteral("senha-da-loja");
    writeSettings(updatePath(), QStringLiteral("ATUALIZA"));
    check(QStringLiteral("111"), QStringLiteral("1.4.5.00"));
    // The connection keeps its parameters after it is closed, so they can still be read here.
    EXPECT_EQ(SqlVersion().params().user, QStringLiteral("ATUALIZA"));
    EXPECT_EQ(SqlVersion().params().password, QStringLiteral("segredo"));
    EXPECT_FALSE(SqlVersion().isOpen()) << "the update connection is closed after the check";
}

// The path names no database. The user sees no message box; the day log gets exactly one line and
// the log-on continues.
TEST_F(UpdateCheck, UnreachableUpdateDatabaseIsLoggedAndTheLogOnGoesOn)
{
    writeSettings(TestEnv::newDatabasePath(QStringLiteral("missing")));
    MessageRecorder boxes;
    EXPECT_FALSE(check(QStringLiteral("222"), QStringLiteral("1.4.5.00")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("Erro ao conectar Version["))) << logLines()[0].toStdString();
}

// A build of "00" parses to 0, which lets the check compare by number. Refused are empty parts
// ("..."), too few or too many parts, letters and a minus sign.
TEST(UpdateVersionText, ParsedOnlyWhenItIsFourNumbers)
{
    EXPECT_EQ(ParseVersion(QStringLiteral("1.4.5.00")), (VersionNumbers{1, 4, 5, 0}));
    EXPECT_EQ(ParseVersion(QStringLiteral("10.0.3.125")), (VersionNumbers{10, 0, 3, 125}));
    for (const char* bad : {"...", "1.4.5", "1.4.5.0.1", "1.a.5.0", "", "1.4.-5.0"})
        EXPECT_FALSE(ParseVersion(QString::fromLatin1(bad))) << bad;
}

} // namespace
