// One press of "Entrar" after another: the database list, the connection, the schema
// version check with the library loaded from its file, the user check with its
// messages, and the first administrator of a database nobody can log on to.
#include "core/base/MessageRecorder.h"
#include "core/logon/LogonThrottle.h"
#include "core/logon/TDmLogon.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/sql/SchemaUpgradeLock.h"
#include "platform/base/TivraError.h"

#include <QTimer>

namespace {

// Presses "Entrar" by calling TDmLogon::Logon() and checks what the press leaves behind: the
// outcome and message returned, the session, the lock on the login, the day log and the callbacks
// fired. LogonWalk prepares a database with two users and a stored schema version, and its
// services() records callbacks instead of showing windows. The session, the throttle and
// SqlConection() outlive a test, so the fixtures reset them. With the absent library file the
// log-on goes straight to the users; the version and upgrade tests load the real one. The
// Certificate tests call their check directly, without a log-on.
const QString kLibrary = QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so");
// `\r` is a carriage return and the `e` after it already belongs to the next words, "e
// reiniciará". The upgrade test compares the splash notice with this text as a whole, so a change
// to the wording or the break must be made on both sides.
const QString kUpgradeWarning =
    QStringLiteral("A Atualização deve ser realizada somente no servidor, \re reiniciará todo serviço de banco de dados!!");

// Only the semicolon separates: the colon in "srv:/b/y.fdb" stays part of its entry.
TEST(LogonDatabaseList, EntriesAreThePiecesBetweenSemicolons)
{
    EXPECT_EQ(TDmLogon::DatabaseEntries(QStringLiteral("/a/x.fdb;srv:/b/y.fdb;/c/z.fdb")),
              (QStringList{QStringLiteral("/a/x.fdb"), QStringLiteral("srv:/b/y.fdb"), QStringLiteral("/c/z.fdb")}));
    EXPECT_EQ(TDmLogon::DatabaseEntries(QStringLiteral("/a/x.fdb")), QStringList{QStringLiteral("/a/x.fdb")});
    // An empty list setting gives one empty entry, not an empty list, so a caller that takes the
    // first entry finds one.
    EXPECT_EQ(TDmLogon::DatabaseEntries(QString()), QStringList{QString()});
}

// Adds to the scratch shop a movable throttle clock, two users and a stored version, plus the
// recording callbacks that the tests hand to TDmLogon.
class LogonWalk : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        // Must follow the base SetUp(), which resets the throttle. The lambda holds `this`, so it
        // must not outlive the fixture; the base TearDown() takes it out again with
        // setClock(nullptr).
        Throttle().setClock([this] { return clock; });
        database = createShopDatabase(QStringLiteral("walk"));
        DbConnection db(paramsFor(database));
        addUser(db, 1, "MARIA", HashPassword(QStringLiteral("ABC123"), 1000), 0);
        // Type 2 is the operator of the point of sale, whom the log-on refuses even with the right
        // password; MARIA's type 0 is the ordinary user.
        addUser(db, 2, "CAIXA", HashPassword(QStringLiteral("CX"), 1000), 2);
        // The leading zero is deliberate test data: StoredVersionComparesAsANumber needs a text
        // that differs from the library's "418" while the number is the same.
        db.execute(QStringLiteral("INSERT INTO SOFTWAREVERSION (SFT_ID, SFT_NAME, SFT_VERSION) VALUES (1, 'ZafirantaDll', '0418')"));
        CurrentSession().clear();
    }
    void TearDown() override
    {
        // The session refers to SqlConection() itself, not to a copy, so it is cleared before the
        // base TearDown() closes that connection.
        CurrentSession().clear();
        LogonFixture::TearDown();
    }

    // The callbacks write into the fixture's members through `this`, so a TDmLogon built with them
    // must not be used after the test. `upgradeStep` stays unset here; the upgrade test adds its
    // own.
    TDmLogon::Services services()
    {
        TDmLogon::Services s;
        s.reopenCompanies = [this] { ++companyReopens; };
        s.shopCompany = [] { return SessionCompany{3, QStringLiteral("11222333000181")}; };
        s.showSplash = [this](const QString& notice) { events << QStringLiteral("splash: ") + notice; };
        s.hideSplash = [this] { events << QStringLiteral("hide"); };
        // Plays the dialog that asks for the first administrator. It answers false, as if
        // cancelled, while `firstAdministrator` has no login; otherwise it fills both output
        // arguments and answers true. A refusal text would show up in the recorded event after a
        // colon.
        s.askFirstAdministrator = [this](QString& login, QString& password, const QString& refusal) {
            events << QStringLiteral("first administrator") + (refusal.isEmpty() ? QString() : QStringLiteral(": ") + refusal);
            if (firstAdministrator.first.isEmpty())
                return false;
            login = firstAdministrator.first;
            password = firstAdministrator.second;
            return true;
        };
        return s;
    }

    // A database the library would upgrade, and the ini it reads its credentials from.
    QString freshDatabaseWithIni()
    {
        // Created without the log-on's tables, unlike `database`, so its stored schema version
        // reads as "0" and differs from the library's.
        const QString fresh = TestEnv::createDatabase(QStringLiteral("fresh"));
        IniFile ini(ProgramFile(QStringLiteral("Zafiranta.ini")));
        // Type, user and password are written scrambled, but the database path in plain text. The
        // base TearDown() deletes the file, so other tests do not find it.
        ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
        ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), fresh);
        ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
        ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(QStringLiteral("x")));
        return fresh;
    }

    // The library file that the program folder would hold; absent by default.
    ZafirantaLibrary noLibrary{ProgramFile(QStringLiteral("libZafirantaDll.so"))};
    // Moves the throttle's time only. The day log has its own fixed clock, so advancing this one
    // leaves the log lines in the same day's file, where logLines() looks.
    QDateTime clock{QDate(2026, 3, 9), QTime(10, 0, 0)};
    QString database;
    int companyReopens = 0;
    // Splash, upgrade steps and administrator questions in the order they happened; one list for
    // all of them lets a test check the order across kinds.
    QStringList events;
    QPair<QString, QString> firstAdministrator;
};

// Each row is one press on a TDmLogon of its own. A wrong password and an unknown login must get
// the same words, and blanks alone count as an empty login, which clears the fields instead of
// just staying.
TEST_F(LogonWalk, UserCheckAnswersEachPressWithItsMessage)
{
    struct Case {
        const char* name;
        const char* login;
        const char* password;
        LogonOutcome outcome;
        Outcome::Kind kind; // what the user is told: Done for nothing, Refused a warning, Failed an error
        const char* text;
    } cases[] = {
        {"right user", "MARIA", "ABC123", LogonOutcome::LoggedOn, Outcome::Done, ""},
        {"password typed in lower case", "MARIA", "abc123", LogonOutcome::LoggedOn, Outcome::Done, ""},
        {"empty login", "   ", "ABC123", LogonOutcome::ClearFields, Outcome::Failed, "Login ou senha inválido"},
        {"wrong password", "MARIA", "ABC12", LogonOutcome::Stay, Outcome::Refused, "Usuário ou senha inválido!"},
        {"unknown login", "JOAO", "ABC123", LogonOutcome::Stay, Outcome::Refused, "Usuário ou senha inválido!"},
        {"operator of the point of sale", "CAIXA", "CX", LogonOutcome::Stay, Outcome::Refused,
         "Usuário cadastrado como Operador de PDV!"},
    };
    for (const Case& c : cases) {
        // The session is shared by the process: without this, the user logged on by the first row
        // could still be there when a refused row expects nobody.
        CurrentSession().clear();
        MessageRecorder boxes;
        TDmLogon logon(services(), &noLibrary);
        const OutcomeWith<LogonOutcome> r = logon.Logon(database, QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        EXPECT_EQ(r.value, c.outcome) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.message, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(logon.LoggedOn(), c.outcome == LogonOutcome::LoggedOn) << c.name;
        EXPECT_EQ(CurrentSession().isLoggedOn(), c.outcome == LogonOutcome::LoggedOn) << c.name;
        // Logon() hands its message back to the caller; it must not open a message box itself.
        EXPECT_TRUE(boxes.isEmpty()) << c.name;
    }
}

// Five wrong passwords in a row lock the login for a minute, the next wrong one after
// the lock for two; a login that does not exist is treated alike, so the answers say
// nothing about which exist. A success clears the count.
TEST_F(LogonWalk, RepeatedWrongPasswordsLockTheLoginForAGrowingTime)
{
    const QString wrong = QStringLiteral("Usuário ou senha inválido!");
    // What each press tells the user.
    const auto press = [this](TDmLogon& logon, const QString& login, const char* password) {
        const OutcomeWith<LogonOutcome> r = logon.Logon(database, login, QString::fromLatin1(password));
        EXPECT_EQ(r.value, r.refused() ? LogonOutcome::Stay : LogonOutcome::LoggedOn);
        return r.message;
    };
    // JOAO is not in USERS. Both logins get five wrong passwords and then "ABC123", which is
    // MARIA's right one: even that is answered with the one-minute lock text.
    for (const char* login : {"MARIA", "JOAO"}) {
        TDmLogon logon(services(), &noLibrary);
        QStringList told;
        for (int i = 0; i < LogonThrottle::kFreeAttempts; ++i)
            told << press(logon, QLatin1String(login), "ERRADA");
        told << press(logon, QLatin1String(login), "ABC123");
        // The fifth wrong press sets the lock but still gets the ordinary message; the lock text
        // first appears at the sixth press. The list is therefore five times `wrong`, then
        // LockedLogonText(1).
        EXPECT_EQ(told, QStringList(LogonThrottle::kFreeAttempts, wrong) << LockedLogonText(1)) << login;
    }
    // One line for each lock, written when it is set: the sixth press, refused by the lock, adds
    // none.
    EXPECT_EQ(logLines().filter(QStringLiteral("bloqueio")),
              (QStringList{"Log-on de MARIA: bloqueio de 1 minuto(s) após 5 senha(s) inválida(s)",
                           "Log-on de JOAO: bloqueio de 1 minuto(s) após 5 senha(s) inválida(s)"}));

    // One second past the one-minute lock, which ends both locks. JOAO's next wrong password gets
    // the ordinary message but sets the two-minute lock that the press after it runs into.
    clock = clock.addSecs(61);
    TDmLogon logon(services(), &noLibrary);
    EXPECT_EQ(press(logon, QStringLiteral("JOAO"), "ERRADA"), wrong);
    EXPECT_EQ(press(logon, QStringLiteral("JOAO"), "ERRADA"), LockedLogonText(2));
    EXPECT_EQ(press(logon, QStringLiteral("MARIA"), "abc123"), QString());
    // The count is looked up by the key LogonThrottleKey() makes of the login, not by the login as
    // typed.
    EXPECT_EQ(Throttle().lockedMinutes(LogonThrottleKey(QStringLiteral("MARIA"))), 0);
}

TEST_F(LogonWalk, AnEntryLongerThanAPathCanBeIsRefusedBeforeAnyConnection)
{
    TDmLogon logon(services(), &noLibrary);
    // Seven characters over the limit: "/dados/" comes on top of kMaxDatabaseEntryLength times
    // "x". The message must give the length of the whole entry.
    const QString entry = QStringLiteral("/dados/") + QString(kMaxDatabaseEntryLength, QLatin1Char('x'));
    const OutcomeWith<LogonOutcome> r = logon.Logon(entry, QStringLiteral("MARIA"), QStringLiteral("ABC123"));
    EXPECT_EQ(r.value, LogonOutcome::Stay);
    EXPECT_TRUE(r.refused());
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("A entrada Database do Zafiranta.ini tem %1 caracteres").arg(entry.size())))
        << r.message.toStdString();
    // A failed connection would leave a line in the day log, so an empty log together with the
    // closed connection shows that none was tried.
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_FALSE(SqlConection().isOpen());
}

// While another machine upgrades the database the log-on neither waits behind it nor
// lets the user into a schema half done: it says so and stays open.
TEST_F(LogonWalk, AnotherProgramsUpgradeOfTheDatabaseKeepsTheDialogOpen)
{
    const QString fresh = freshDatabaseWithIni();
    // Stands for the other machine. It is declared first and so destroyed last, which keeps the
    // lock held during the whole press and the checks after it.
    SchemaUpgradeLock other;
    ASSERT_TRUE(other.acquire(paramsFor(fresh), 0));
    ZafirantaLibrary library(kLibrary);
    TDmLogon logon(services(), &library);
    const OutcomeWith<LogonOutcome> r = logon.Logon(fresh, QStringLiteral("MARIA"), QStringLiteral("ABC123"));
    EXPECT_EQ(r.value, LogonOutcome::Stay);
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.message, QStringLiteral("O banco de dados está sendo atualizado por outro programa. "
                                        "Aguarde o término e entre novamente."));
    // The splash may appear only once the lock is obtained, so a refused upgrade shows nothing.
    EXPECT_TRUE(events.isEmpty());
    DbConnection db(paramsFor(fresh));
    // "0" is what a database without a schema answers: no step of the upgrade has run.
    EXPECT_EQ(StoredSchemaVersion(db), QStringLiteral("0"));
}

// The blanks around the login are cut off before the user is looked up, and the cut form is what
// both the log-on and the session keep.
TEST_F(LogonWalk, SuccessRecordsTheUserTheCompanyAndTheDatabaseInTheSession)
{
    TDmLogon logon(services(), &noLibrary);
    ASSERT_EQ(logon.Logon(database, QStringLiteral(" MARIA "), QStringLiteral("ABC123")).value, LogonOutcome::LoggedOn);
    EXPECT_EQ(logon.User().userId, 1);
    EXPECT_EQ(logon.User().login, QStringLiteral("MARIA"));
    EXPECT_EQ(logon.Database(), database);
    const Session& session = CurrentSession();
    ASSERT_TRUE(session.isLoggedOn());
    EXPECT_EQ(session.databaseName(), database);
    EXPECT_EQ(session.user().id, 1);
    EXPECT_EQ(session.user().login, QStringLiteral("MARIA"));
    // addUser() stores the login as the name when it is given none, hence the same text.
    EXPECT_EQ(session.user().name, QStringLiteral("MARIA"));
    EXPECT_EQ(session.user().type, kUserTypeUser);
    EXPECT_EQ(session.company().id, 3);
    EXPECT_EQ(session.company().document, QStringLiteral("11222333000181"));
    // Compares addresses: the session must hand out the shared connection the log-on opened, not
    // another one to the same database.
    EXPECT_EQ(&session.connection(), &SqlConection());
    EXPECT_EQ(companyReopens, 1);
    EXPECT_TRUE(SqlConection().isOpen());
}

// Regression: a company dataset that could not be opened again left no trace.
TEST_F(LogonWalk, ACompanyReopeningThatFailsIsLoggedAndTheLogOnGoesOn)
{
    TDmLogon::Services s = services();
    // Replaces the counting callback by one that throws. Logon() must catch this, log its text and
    // still log the user on, since the user check itself succeeded.
    s.reopenCompanies = [] { throw TivraError(QStringLiteral("tabela COMPANY inacessível")); };
    TDmLogon logon(std::move(s), &noLibrary);
    EXPECT_EQ(logon.Logon(database, QStringLiteral("MARIA"), QStringLiteral("ABC123")).value, LogonOutcome::LoggedOn);
    EXPECT_EQ(logLines().filter(QStringLiteral("Erro ao reabrir as empresas: ")),
              QStringList{QStringLiteral("Erro ao reabrir as empresas: tabela COMPANY inacessível")});
}

// Both presses stay in the dialog, but they report differently: a missing selection is told to the
// user, while a failed connection returns an empty message and leaves its reason in the day log.
TEST_F(LogonWalk, NoDatabaseSelectedOrNoConnectionKeepsTheDialogOpen)
{
    TDmLogon logon(services(), &noLibrary);
    const OutcomeWith<LogonOutcome> none = logon.Logon(std::nullopt, QStringLiteral("MARIA"), QStringLiteral("ABC123"));
    EXPECT_EQ(none.value, LogonOutcome::Stay);
    EXPECT_TRUE(none.refused());
    EXPECT_EQ(none.message, QStringLiteral("Selecione o Data Base para Conectar!"));

    // Only a path: no database is created there.
    const QString missing = TestEnv::newDatabasePath(QStringLiteral("absent"));
    const OutcomeWith<LogonOutcome> absent = logon.Logon(missing, QStringLiteral("MARIA"), QStringLiteral("ABC123"));
    EXPECT_EQ(absent.value, LogonOutcome::Stay);
    EXPECT_TRUE(absent.message.isEmpty());
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("Erro ao conectar DataBase[") + missing + QStringLiteral("] ")));
    // The company data is reopened only after a connection succeeds.
    EXPECT_EQ(companyReopens, 0);
}

// With USERS empty, the question for an administrator comes before the check of the login. That is
// why the empty login here answers Stay and not ClearFields.
TEST_F(LogonWalk, FirstAdministratorIsAskedForWhileNobodyCanLogOn)
{
    DbConnection db(paramsFor(database));
    db.execute(QStringLiteral("DELETE FROM USERS"));
    MessageRecorder boxes;
    {
        // First round: the dialog is cancelled. It is asked once, not repeated, and no user row is
        // written.
        TDmLogon logon(services(), &noLibrary);
        EXPECT_EQ(logon.Logon(database, QString(), QString()).value, LogonOutcome::Stay);
        EXPECT_EQ(events, QStringList{QStringLiteral("first administrator")});
        EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 0);
    }
    firstAdministrator = {QStringLiteral("admin"), QStringLiteral("novo1")};
    TDmLogon logon(services(), &noLibrary);
    EXPECT_EQ(logon.Logon(database, QString(), QString()).value, LogonOutcome::LoggedOn);
    // Typed as "admin", kept as "ADMIN"; the new user is a supervisor and is logged on by the same
    // press.
    EXPECT_EQ(logon.User().login, QStringLiteral("ADMIN"));
    EXPECT_EQ(logon.User().userType, kUserTypeSupervisor);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(IsPasswordHash(db.queryValue(QStringLiteral("SELECT USU_PASSWORD FROM USERS")).toString()));

    // From now on the ordinary check.
    events.clear();
    TDmLogon next(services(), &noLibrary);
    // The password was entered as "novo1" and matches "NOVO1", since its case does not count. No
    // question is recorded, because the database now has a user who can log on.
    EXPECT_EQ(next.Logon(database, QStringLiteral("ADMIN"), QStringLiteral("NOVO1")).value, LogonOutcome::LoggedOn);
    EXPECT_TRUE(events.isEmpty());
}

// Compared as text, "0418" and "418" would differ and start an upgrade; the empty event list shows
// that no splash and no step came up.
TEST_F(LogonWalk, StoredVersionComparesAsANumber)
{
    ZafirantaLibrary library(kLibrary);
    MessageRecorder boxes;
    TDmLogon logon(services(), &library);
    // "0418" is the library's 418.
    EXPECT_EQ(logon.Logon(database, QStringLiteral("MARIA"), QStringLiteral("ABC123")).value, LogonOutcome::LoggedOn);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

// "41A" can be compared with nothing, so the log-on neither upgrades nor lets the user in. The
// caller gets EndProgram without a message, and the reason is in the log.
TEST_F(LogonWalk, StoredVersionThatIsNoNumberEndsTheProgram)
{
    DbConnection db(paramsFor(database));
    db.execute(QStringLiteral("UPDATE SOFTWAREVERSION SET SFT_VERSION = '41A'"));
    ZafirantaLibrary library(kLibrary);
    MessageRecorder boxes;
    TDmLogon logon(services(), &library);
    EXPECT_EQ(logon.Logon(database, QStringLiteral("MARIA"), QStringLiteral("ABC123")).value, LogonOutcome::EndProgram);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(logon.LoggedOn());
    // An ASSERT, because last() must not be called on an empty list.
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("Erro ao verificar a versão do Data Base["))) << logLines().last().toStdString();
}

TEST_F(LogonWalk, EmptyDatabaseIsUpgradedAtTheFirstPressAndTheSecondLogsOn)
{
    // The library reads the shop's ini file of the program folder for its credentials.
    const QString fresh = freshDatabaseWithIni();

    ZafirantaLibrary library(kLibrary);
    MessageRecorder boxes;
    // The steps run aside while this thread's event loop goes on: a timer ticks
    // during the upgrade, as a window would be repainted.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    // The tick count at each of the four steps and at the hiding of the splash, five values in
    // all; the showing of the splash is not counted. Index 0 is step 1, and index 4 is the hiding.
    QList<int> ticksAtEvents;
    TDmLogon::Services s = services();
    s.upgradeStep = [&](const QString& step) {
        events << step;
        ticksAtEvents << ticks;
    };
    // Keeps the original callback, so that the event is still recorded. Calling s.hideSplash
    // inside its own replacement would call itself without end.
    const auto hide = s.hideSplash;
    s.hideSplash = [&] {
        hide();
        ticksAtEvents << ticks;
    };
    TDmLogon logon(s, &library);
    // The login is empty on purpose: the upgrade comes before the user check, which would
    // otherwise answer ClearFields.
    const OutcomeWith<LogonOutcome> upgraded = logon.Logon(fresh, QString(), QString());
    ticker.stop();
    EXPECT_EQ(upgraded.value, LogonOutcome::Stay);
    EXPECT_EQ(upgraded.kind, Outcome::Done);
    EXPECT_EQ(upgraded.message, QStringLiteral("O banco de dados foi atualizado. Pressione \"Entrar\" para acessar o sistema."))
        << "the user is told that the next press logs on";
    EXPECT_FALSE(upgraded.warns);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(events, (QStringList{QStringLiteral("splash: ") + kUpgradeWarning,
                                   QStringLiteral("Etapa 1 de 4: removendo as procedures"),
                                   QStringLiteral("Etapa 2 de 4: atualizando as tabelas"),
                                   QStringLiteral("Etapa 3 de 4: criando as procedures"),
                                   QStringLiteral("Etapa 4 de 4: gravando a versão do banco de dados"), QStringLiteral("hide")}))
        << "the notice goes with the splash, before the upgrade";
    ASSERT_EQ(ticksAtEvents.size(), 5);
    // Index 1 is taken when step 2 starts and index 2 when step 3 starts, so a higher count means
    // the timer fired while step 2 ran. The next line does the same for step 4, up to the hiding.
    EXPECT_GT(ticksAtEvents[2], ticksAtEvents[1]) << "the event loop ran while the tables were upgraded";
    EXPECT_GT(ticksAtEvents[4], ticksAtEvents[3]);
    EXPECT_FALSE(logon.LoggedOn());
    {
        DbConnection db(paramsFor(fresh));
        EXPECT_EQ(StoredSchemaVersion(db), library.VersionDll());
    }

    events.clear();
    boxes.clear();
    // The upgraded schema has no users yet, so the second press leads to the question for an
    // administrator rather than to another upgrade.
    firstAdministrator = {QStringLiteral("GERENTE"), QStringLiteral("G1")};
    EXPECT_EQ(logon.Logon(fresh, QString(), QString()).value, LogonOutcome::LoggedOn);
    EXPECT_EQ(events, QStringList{QStringLiteral("first administrator")});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logon.User().login, QStringLiteral("GERENTE"));
}

// Adds nothing to the base; it gives the certificate tests a suite of their own without the users
// and callbacks of LogonWalk.
class Certificate : public LogonFixture
{
};

// The limit is inclusive: ten days left warns and eleven does not. A certificate already expired
// warns too, and one that is not active is passed over.
TEST_F(Certificate, WarnedWhenTheFirstActiveOneEndsWithinTenDays)
{
    DbConnection db(paramsFor(createShopDatabase(QStringLiteral("cert"))));
    // The dates are built from the database server's own day, not from the fixed day of the log
    // clock. RDB$DATABASE is Firebird's system table with a single row, used to select an
    // expression.
    const QDate today = db.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    struct Case {
        const char* name;
        int days;       // validity from today; INT_MIN for no row
        const char* status;
        bool warn;
    } cases[] = {
        {"ten days left", 10, "A", true},
        {"eleven days left", 11, "A", false},
        {"expired", -3, "A", true},
        {"only an inactive one", 2, "I", false},
        {"none", INT_MIN, "A", false},
    };
    for (const Case& c : cases) {
        // Leaves at most the one row of this case; the fixed CET_ID of 1 would also collide with
        // the row before it.
        db.execute(QStringLiteral("DELETE FROM CERTIFYELETRONIC"));
        if (c.days != INT_MIN)
            db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_STATUS, CET_VALIDATE) VALUES (1, :S, :D)"),
                       {{QStringLiteral("S"), QString::fromLatin1(c.status)}, {QStringLiteral("D"), today.addDays(c.days)}});
        EXPECT_EQ(CertificateExpiresSoon(db), c.warn) << c.name;
    }
    // With the table gone the query fails: the answer is false and the error is logged. The single
    // log line also shows that the five cases before it logged nothing.
    db.executeDirect(QStringLiteral("DROP TABLE CERTIFYELETRONIC"));
    EXPECT_FALSE(CertificateExpiresSoon(db));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("Erro ao executar: ")));
}

} // namespace
