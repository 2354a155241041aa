/*
 * Takes a log-on from the chosen database entry to an open session. Logon connects, looks for a
 * program update, brings the schema up to the library's version, and then either has the first
 * administrator created or checks the user; a step that cannot go on ends the chain with its own
 * LogonOutcome. The steps share the connection behind SqlConection(), which a schema upgrade
 * closes and a later connect opens again. Dialogs, splash and company data come from the caller
 * through m_services.
 */
#include "core/logon/TDmLogon.h"

#include "core/base/DayLog.h"
#include "core/logon/LogonThrottle.h"
#include "core/logon/UpdateCheck.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/params/SystemParameters.h"
#include "core/sql/SchemaUpgradeLock.h"
#include "core/sql/SqlConnections.h"
#include "core/sql/SqlRoutines.h"
#include "core/system/ServiceControl.h"
#include "core/system/SystemInfo.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace {

const QString kServiceMachine = QStringLiteral("LocalHost");
const QString kServiceName = QStringLiteral("FirebirdServerDefaultInstance");

// RDB$RELATIONS is Firebird's own list of tables. Pass the name in upper case, as Firebird stores
// unquoted names.
bool tableExists(DbConnection& db, const QString& table)
{
    return db.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
                         {{QStringLiteral("NAME"), table}})
               .toInt()
        > 0;
}

// Versions are compared as numbers, since as text "9" would rank above "10". Empty or non-numeric
// text throws, which Logon logs before it ends the program.
int versionNumber(const QString& text, const char* what)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw TivraError(QString::fromUtf8(what) + QStringLiteral(" não numérica: ") + text);
    return n;
}

// Runs one export of the schema library on a thread of its own and waits for it
// in an event loop: an upgrade takes minutes, and a window that is not repainted in
// that time looks hung (whoever ends the program then breaks the upgrade off). The
// exports answer a number and never throw.
int runAside(const std::function<int()>& work)
{
    // Written by the worker and read only after wait(), so it needs no lock.
    int result = -1;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&result, &work] { result = work(); }));
    // Connected before the start, or a quick thread could finish unnoticed and the loop would
    // never end. The signal comes from the worker and is queued to this thread, so it still counts
    // if it arrives before exec().
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // destroyed while it runs.
    thread->wait();
    return result;
}

OutcomeWith<LogonOutcome> staying(const QString& warning)
{
    return {Outcome::Refusal(QString(), warning), LogonOutcome::Stay};
}

} // namespace

// A library passed in stays the caller's and must outlive this object; otherwise an own one is
// created. Members are initialised in the order of their declaration, so m_ownLibrary has to be
// declared before m_library, which reads it.
TDmLogon::TDmLogon(Services services, ZafirantaLibrary* library)
    : m_services(std::move(services))
    , m_ownLibrary(library ? nullptr : std::make_unique<ZafirantaLibrary>())
    , m_library(library ? library : m_ownLibrary.get())
{
}

TDmLogon::~TDmLogon() = default;

// Empty entries are kept: "A;;B" gives three, and "A;" gives two.
QStringList TDmLogon::DatabaseEntries(const QString& databaseList)
{
    if (!databaseList.contains(QLatin1Char(';')))
        return {databaseList};
    return databaseList.split(QLatin1Char(';'));
}

OutcomeWith<LogonOutcome> TDmLogon::Logon(const std::optional<QString>& database, const QString& login,
                                          const QString& password)
{
    const OutcomeWith<LogonOutcome> stay{Outcome::NothingToDo(), LogonOutcome::Stay};
    // No value means nothing was selected, which is not the same as an empty entry.
    if (!database)
        return staying(QStringLiteral("Selecione o Data Base para Conectar!"));
    if (database->size() > kMaxDatabaseEntryLength)
        return staying(QStringLiteral("A entrada Database do Zafiranta.ini tem %1 caracteres, mais do que um caminho de banco "
                                      "de dados pode ter. Corrija o arquivo e entre novamente.")
                           .arg(database->size()));
    if (!ConnectDataBase(*database))
        return stay;
    if (CheckSoftwareUpdate())
        return {Outcome::Success(), LogonOutcome::EndProgram};
    SeedSystemParameters(SqlConection());
    try {
        const OutcomeWith<bool> version = CheckDataBaseVersion(database);
        // True stops the log-on here, and the outcome carries the text to show: another program is
        // upgrading, or the upgrade is done and the user has to press again.
        if (version.value)
            return {version, LogonOutcome::Stay};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao verificar a versão do Data Base[") + *database + QStringLiteral("] ")
                 + QString::fromUtf8(e.what()));
        // A schema that could not be checked ends the program instead of letting the user work on
        // it. The outcome is a plain success, so the reason stands in the day log only.
        return {Outcome::Success(), LogonOutcome::EndProgram};
    }
    // An upgrade that stopped half-way closed the connection for the library's sake.
    if (!SqlConection().isOpen() && !ConnectDataBase(*database))
        return stay;
    // Comes before the user check because checkUser puts the shop's company into the session.
    reopenCompanies();
    m_database = *database;
    if (NeedsFirstAdministrator(SqlConection()))
        return createFirstAdministrator();
    return checkUser(login, password);
}

OutcomeWith<LogonOutcome> TDmLogon::checkUser(const QString& login, const QString& password)
{
    const QString trimmed = login.trimmed();
    if (trimmed.isEmpty())
        return {Outcome::Failure(QStringLiteral("Login ou senha inválido")), LogonOutcome::ClearFields};
    const QString key = LogonThrottleKey(trimmed);
    // Asked before the password is looked at, so during a lock even the right password is refused.
    if (const int minutes = Throttle().lockedMinutes(key))
        return staying(LockedLogonText(minutes));
    const UserPasswordMatch user = CheckUserPassword(SqlConection(), {trimmed, false}, password);
    if (!user.found) {
        Throttle().failed(key, QStringLiteral("Log-on de ") + trimmed.toUpper());
        return staying(QStringLiteral("Usuário ou senha inválido!"));
    }
    // The password was right, so the failures are cleared even for an operator, who is refused
    // just below.
    Throttle().succeeded(key);
    if (user.userType == kUserTypeOperator)
        return staying(QStringLiteral("Usuário cadastrado como Operador de PDV!"));
    m_user = user;
    m_loggedOn = true;
    SessionCompany company;
    if (m_services.shopCompany)
        company = m_services.shopCompany();
    CurrentSession().logOn(m_database, {user.userId, user.login, user.name, user.userType}, company);
    return {Outcome::Success(), LogonOutcome::LoggedOn};
}

OutcomeWith<LogonOutcome> TDmLogon::createFirstAdministrator()
{
    const OutcomeWith<LogonOutcome> stay{Outcome::NothingToDo(), LogonOutcome::Stay};
    if (!m_services.askFirstAdministrator)
        return stay;
    // Carries the reason for a failed attempt into the next round's dialog; empty the first time.
    QString refusal;
    for (;;) {
        QString login;
        QString password;
        if (!m_services.askFirstAdministrator(login, password, refusal))
            return stay;
        // The new administrator then logs on through checkUser like everyone else, with the
        // password just typed.
        if (CreateFirstAdministrator(SqlConection(), login, password, &refusal))
            return checkUser(login.trimmed().toUpper(), password);
        // If an administrator exists by now, for instance created from another machine, asking
        // again would be pointless.
        if (!NeedsFirstAdministrator(SqlConection()))
            return staying(refusal);
    }
}

void TDmLogon::reopenCompanies()
{
    if (!m_services.reopenCompanies)
        return;
    // The company rows are read again at the next press; the day log keeps why they
    // could not be now.
    try {
        m_services.reopenCompanies();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao reabrir as empresas: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WriteLog(QStringLiteral("Erro ao reabrir as empresas"));
    }
}

bool TDmLogon::CheckSoftwareUpdate()
{
    UpdateCheckServices s;
    // Runs only when the update check asks for the document, and reads the companies anew first.
    s.shopDocument = [this] {
        reopenCompanies();
        return m_services.shopCompany ? m_services.shopCompany().document : QString();
    };
    s.startProgram = m_services.startProgram;
    s.runningVersion = m_services.runningVersion.isEmpty() ? GetExeVersion() : m_services.runningVersion;
    // The leading :: picks the free function; without it the name would find this method again,
    // which takes no argument.
    return ::CheckSoftwareUpdate(s);
}

// The value tells Logon whether to stop. A library that is absent or does not load counts as
// nothing to upgrade, while one that lacks an export throws and so ends the program.
OutcomeWith<bool> TDmLogon::CheckDataBaseVersion(const std::optional<QString>& database)
{
    const OutcomeWith<bool> current{Outcome::Success(), false};
    if (!m_library->exists())
        return current;
    QString loadError;
    QString missing;
    if (!m_library->load(&loadError, &missing)) {
        if (!missing.isEmpty())
            throw TivraError(QStringLiteral("biblioteca sem a exportação ") + missing);
        WriteLog(QStringLiteral("Erro ao carregar ") + m_library->path() + QStringLiteral(" ") + loadError);
        return current;
    }
    DbConnection& db = SqlConection();
    QString stored;
    try {
        stored = StoredSchemaVersion(db);
    } catch (const DbError& e) {
        throw TivraError(e.message());
    }
    // A database newer than the library is left alone: 12 stored against 11 in the library counts
    // as current.
    if (versionNumber(stored, "versão gravada") >= versionNumber(m_library->VersionDll(), "versão da biblioteca"))
        return current;
    // Another machine is upgrading this database: the user comes back when it is done
    // rather than wait behind it, or log on to a schema half upgraded.
    if (database && SchemaUpgradeLock::HeldElsewhere(ConnectionParamsFor(*database)))
        return {Outcome::Refusal(QString(), QStringLiteral("O banco de dados está sendo atualizado por outro programa. "
                                                           "Aguarde o término e entre novamente.")),
                true};

    const QString notice =
        QStringLiteral("A Atualização deve ser realizada somente no servidor, \re reiniciará todo serviço de banco de dados!!");
    // With the row gone StoredSchemaVersion answers "0", so an upgrade that breaks off is due
    // again at the next log-on.
    if (tableExists(db, QStringLiteral("SOFTWAREVERSION")))
        OpenQuery(db, QStringLiteral("DELETE FROM SOFTWAREVERSION"));
    if (!database)
        return {Outcome::Notice(notice), false};
    // The library works on attachments of its own; ours would only stand in the way
    // of the shutdown and of the procedures it drops.
    db.close();
    // The service is started only if it was this call that stopped it.
    if (ServiceStop(kServiceMachine, kServiceName, *database)) {
        QThread::msleep(100);
        ServiceStart(kServiceMachine, kServiceName, *database);
    }
    if (m_services.showSplash)
        m_services.showSplash(notice);
    using Export = int (ZafirantaLibrary::*)(const QString&) const;
    // The steps run from top to bottom. The version is written last, so that a run broken off
    // earlier does not pass for a finished one.
    const struct {
        const char* text;
        Export run;
    } steps[] = {
        {"removendo as procedures", &ZafirantaLibrary::DropProcedure},
        {"atualizando as tabelas", &ZafirantaLibrary::UpdateDataBaseZafiranta},
        {"criando as procedures", &ZafirantaLibrary::CreatedProcedure},
        {"gravando a versão do banco de dados", &ZafirantaLibrary::UpdateVersion},
    };
    const int count = int(std::size(steps));
    bool upgraded = true;
    for (int i = 0; i < count && upgraded; ++i) {
        if (m_services.upgradeStep)
            m_services.upgradeStep(QStringLiteral("Etapa %1 de %2: %3").arg(i + 1).arg(count).arg(QString::fromUtf8(steps[i].text)));
        const Export run = steps[i].run;
        const QString entry = *database;
        // Only -1 means failure, and it ends the loop, so later steps do not build on a failed
        // one. The entry is copied into the lambda for the worker.
        upgraded = runAside([this, run, entry] { return (m_library->*run)(entry); }) != -1;
    }
    if (m_services.hideSplash)
        m_services.hideSplash();
    // False lets Logon carry on: it finds the connection closed and opens it again.
    if (!upgraded)
        return {Outcome::Success(), false};
    return {Outcome::Success(UpgradeDoneText()), true};
}

QString UpgradeDoneText()
{
    return QStringLiteral("O banco de dados foi atualizado. Pressione \"Entrar\" para acessar o sistema.");
}

QString StoredSchemaVersion(DbConnection& db)
{
    // A database that was never upgraded has no version table at all.
    if (!tableExists(db, QStringLiteral("SOFTWAREVERSION")))
        return QStringLiteral("0");
    const DbResult r = db.query(QStringLiteral("SELECT SFT_ID, SFT_MAJOR, SFT_MINOR, SFT_RELEASE, SFT_BUILD, SFT_VERSION "
                                               "FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'"));
    // Column 5 is SFT_VERSION, counted from 0. A missing row or a blank version counts as "0",
    // like a missing table.
    const QString v = r.isEmpty() ? QString() : r.value(0, 5).toString().trimmed();
    return v.isEmpty() ? QStringLiteral("0") : v;
}

bool CertificateExpiresSoon(DbConnection& db)
{
    try {
        const DbResult r = db.query(QStringLiteral("SELECT CET_VALIDATE FROM CERTIFYELETRONIC WHERE CET_STATUS = 'A'"));
        if (r.isEmpty() || r.isNull(0, 0))
            return false;
        QVariant v = r.value(0, 0);
        // The column may arrive as a timestamp or as a plain date; both are reduced to the day.
        const QDate validUntil = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        const QDate today = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        if (!validUntil.isValid() || !today.isValid())
            return false;
        // An expired certificate counts too, since daysTo is then negative. With today the 21st,
        // the 31st is 10 days off and answers true; one day later answers false.
        return today.daysTo(validUntil) <= 10;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar: ") + e.message());
        return false;
    }
}
