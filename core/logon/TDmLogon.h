#pragma once
// The log-on walk behind the log-on dialog: connect to the chosen database, ask the
// update database which version the shop must run (and hand over to the updater),
// seed the system parameters, upgrade the schema through the schema library when it
// is newer than the database, and check the user. The dialog gathers the input and
// shows the outcome, whose message is what the user is told. What belongs to other
// windows and modules (the company dataset, the splash, starting programs, the first
// administrator's dialog) comes in as Services. Works on the process-wide
// SqlConection(); a successful log-on fills the session (CurrentSession()). UI
// thread only; never throws.

#include "core/base/Outcome.h"
#include "core/logon/UserPasswords.h"
#include "core/session/Session.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ZafirantaLibrary;

// The longest database entry of the ini list taken: a server name and the longest
// path a file system allows. A longer one cannot name a database.
inline constexpr int kMaxDatabaseEntryLength = 255 + 1 + 4096;

enum class LogonOutcome {
    Stay,        // the dialog stays open
    ClearFields, // stays open with login and password emptied
    LoggedOn,
    EndProgram,
};

class TDmLogon final
{
public:
    struct Services {
        // Closes and reopens the company dataset. A failure is logged and the walk
        // goes on (the rows are read again at the next press).
        std::function<void()> reopenCompanies;
        // The shop's company: COP_ID and COP_DOC of the first active company, read
        // afresh.
        std::function<SessionCompany()> shopCompany;
        // Starts ProgramFile(name) with the arguments; false when it did not start.
        std::function<bool(const QString& name, const QStringList& args)> startProgram;
        // Around the schema upgrade: `notice` told to the user before it starts, then
        // the splash and the wait cursor.
        std::function<void(const QString& notice)> showSplash;
        std::function<void()> hideSplash;
        // Which step of the upgrade runs now ("Etapa 2 de 4: ..."), told before each
        // one starts. The steps run on a thread of their own while this thread's
        // event loop goes on, so the windows stay painted.
        std::function<void(const QString& step)> upgradeStep;
        // Asks for the first administrator's login and password (typed twice), after
        // telling why the previous try was refused (`refusal`, empty the first time);
        // false when the user gave up.
        std::function<bool(QString& login, QString& password, const QString& refusal)> askFirstAdministrator;
        // The running program's version; empty uses GetExeVersion().
        QString runningVersion;
    };

    // `library` may be null: the library file of the program folder is used.
    explicit TDmLogon(Services services, ZafirantaLibrary* library = nullptr);
    ~TDmLogon();
    TDmLogon(const TDmLogon&) = delete;
    TDmLogon& operator=(const TDmLogon&) = delete;

    // The entries of the ini's database list, split at ";"; a list without one is a
    // single entry, even when empty.
    static QStringList DatabaseEntries(const QString& databaseList);

    // One press of "Entrar". `database` is the selected entry (nullopt: none). Each
    // press reconnects and runs every step again. What the dialog does next, with
    // what the user is told: a refusal (warning) or a failure (error) with its text.
    OutcomeWith<LogonOutcome> Logon(const std::optional<QString>& database, const QString& login, const QString& password);

    // True when the updater was started and the program must end.
    bool CheckSoftwareUpdate();
    // Done with true when the dialog must stay open for a second press: a schema
    // upgrade ran through all four library steps (saying so: UpgradeDoneText()), or
    // (refused, saying so) another
    // program's upgrade of the database is at work. Throws TivraError for what must end
    // the program (a stored version that is not a number, a query that fails, a
    // library without its exports).
    OutcomeWith<bool> CheckDataBaseVersion(const std::optional<QString>& database);

    bool LoggedOn() const { return m_loggedOn; }
    const UserPasswordMatch& User() const { return m_user; }
    const QString& Database() const { return m_database; }

private:
    OutcomeWith<LogonOutcome> checkUser(const QString& login, const QString& password);
    OutcomeWith<LogonOutcome> createFirstAdministrator();
    void reopenCompanies();

    Services m_services;
    std::unique_ptr<ZafirantaLibrary> m_ownLibrary; // the program folder's, when none was given
    ZafirantaLibrary* m_library;
    bool m_loggedOn = false;
    UserPasswordMatch m_user;
    QString m_database;
};

// What the user is told when the upgrade went through: the database is current and
// the next "Entrar" logs on.
QString UpgradeDoneText();

// The schema version stored in the shop database ("0" when there is no version row
// or no SOFTWAREVERSION table yet). Throws DbError when the query fails.
QString StoredSchemaVersion(DbConnection& db);

// True when the first active certificate expires within 10 days of the server's
// date (an expired one included). A failure writes "Erro ao executar: " + the error
// to the day log and answers false.
bool CertificateExpiresSoon(DbConnection& db);
