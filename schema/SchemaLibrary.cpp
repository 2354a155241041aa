/*
 * Runs the four database actions through one frame, which connects, takes the upgrade lock, hands
 * a session to the action's lambda and turns the outcome into 0 or -1. A full upgrade drops the
 * procedures, walks the step list, creates the procedures again and records the version last.
 * UpdateDataBaseZafiranta deletes the version row and UpdateVersion writes it back only if no
 * schema item is missing, so an interrupted upgrade stays visible. The configuration and the lock
 * wait are shared state that outlives a call.
 */
#include "schema/SchemaLibrary.h"

#include "schema/SchemaSession.h"
#include "schema/SchemaUpgrade.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/sql/SchemaUpgradeLock.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"

#include <exception>
#include <functional>
#include <utility>

namespace ZafirantaLib {

namespace {

// Returned by reference so that SetUpgradeLockWait can replace the value; every later frame reads
// it when it takes the lock.
int& lockWait()
{
    static int seconds = kUpgradeLockWaitSeconds;
    return seconds;
}

// The frame every action shares: connect, take the database's upgrade lock, work,
// free; nothing escapes to the C caller. Two programs upgrading one database at once
// would both find the same steps missing and both run them.
int frame(const char* exportName, const QString& database, const std::function<bool(SchemaSession&)>& work)
{
    const QString name = QLatin1String(exportName);
    try {
        // ConnectDataBase has already logged the reason when it returns null, so nothing is added
        // here.
        std::unique_ptr<DbConnection> db = ConnectDataBase(database);
        if (!db)
            return -1;
        // Declared after the connection and before the session: locals are destroyed in reverse,
        // so the session goes first, then the lock, and the connection last.
        SchemaUpgradeLock lock;
        QString lockError;
        if (!lock.acquire(db->params(), lockWait(), &lockError)) {
            WriteLog(QStringLiteral("Erro ao executar %1( %2)").arg(name, lockError));
            return -1;
        }
        SchemaSession session(*db);
        const bool ranToEnd = work(session);
        // Checked even when the work returned true, because an action may log failed statements
        // and carry on. A lost connection must not be answered with 0.
        if (session.connectionLost()) {
            WriteLog(QStringLiteral("Erro ao executar %1( %2)").arg(name, session.lastError()));
            return -1;
        }
        return ranToEnd ? 0 : -1;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar %1( %2)").arg(name, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        WriteLog(QStringLiteral("Erro ao executar %1( )").arg(name));
    }
    return -1;
}

// Keeps the log line short: of 23 missing items the first 20 are named and " ... (+3)" follows.
QString summary(const QStringList& missing)
{
    const int shown = 20;
    QString text = missing.mid(0, shown).join(QStringLiteral(", "));
    if (missing.size() > shown)
        text += QStringLiteral(" ... (+%1)").arg(missing.size() - shown);
    return text;
}

} // namespace

int SetUpgradeLockWait(int seconds)
{
    return std::exchange(lockWait(), seconds);
}

std::unique_ptr<DbConnection> ConnectDataBase(const QString& database)
{
    const auto fail = [](const QString& reason) {
        WriteLog(QStringLiteral("Erro ao conectar DataBase[%1] %2").arg(Config().Database, reason));
        return std::unique_ptr<DbConnection>();
    };
    QString error;
    if (!EnsureEmbeddedFirebird(&error))
        return fail(error);
    // Every attempt starts from the file as it is now: a removed ini leaves no
    // credentials behind from an earlier call.
    Config() = TConfig();
    QString iniError;
    if (!ReadIniConfig(&iniError))
        return fail(iniError);
    // The ini supplies only the credentials; the database comes from the caller. The log line on
    // failure names the ini's database list instead.
    DbConnectionParams p;
    p.database = database;
    p.user = Config().User_Name;
    p.password = Config().Password;
    p.lockTimeoutSeconds = -1;
    p.connectTimeoutSeconds = 10;
    try {
        return std::make_unique<DbConnection>(p);
    } catch (const DbError& e) {
        return fail(e.message());
    }
}

int DropProcedure(const QString& database)
{
    // Single drops that fail are logged by DropProcedures and do not change the answer. A -1 here
    // comes from the frame: no connection, no lock, a lost connection or an exception.
    return frame("DropProcedure", database, [](SchemaSession& s) {
        DropProcedures(s);
        return true;
    });
}

int UpdateDataBaseZafiranta(const QString& database, const SchemaStepList& steps)
{
    // The copy's work files go first, whether or not the database can be opened.
    EmptyBackupFolder();
    return frame("UpdateDataBaseZafiranta", database, [&](SchemaSession& s) {
        // No version row until UpdateVersion: an upgrade cut short is run again at the
        // next log-on.
        s.run(QStringLiteral("DELETE FROM SOFTWAREVERSION WHERE ( SFT_NAME = 'ZafirantaDll' )"));
        // A walk that could not reach its end answers -1 at once, without the list of missing
        // items.
        if (!RunSchemaSteps(s, steps))
            return false;
        const QStringList missing = MissingSchemaItems(s, steps);
        if (!missing.isEmpty())
            s.log(QStringLiteral("Atualização do banco incompleta, %1 item(ns) ausente(s): %2")
                      .arg(missing.size())
                      .arg(summary(missing)));
        return true;
    });
}

int CreatedProcedure(const QString& database, const ProcedureTextSource& texts)
{
    // Capturing by reference is sound because frame calls the lambda before it returns.
    return frame("CreatedProcedure", database, [&](SchemaSession& s) {
        CreateProcedures(s, texts);
        return true;
    });
}

int UpdateVersion(const QString& database, const SchemaStepList& steps)
{
    return frame("UpdateVersion", database, [&](SchemaSession& s) {
        // Checked against the database itself before anything is written, so steps that failed in
        // an earlier call are noticed here too.
        const QStringList missing = MissingSchemaItems(s, steps);
        if (!missing.isEmpty()) {
            s.log(QStringLiteral("Versão %1 não gravada: esquema incompleto, %2 item(ns) ausente(s): %3")
                      .arg(QLatin1String(kVersion))
                      .arg(missing.size())
                      .arg(summary(missing)));
            return false;
        }
        s.run(QStringLiteral(" INSERT INTO SOFTWAREVERSION(SFT_ID, SFT_MAJOR, SFT_MINOR, SFT_RELEASE, SFT_BUILD, "
                             "SFT_NAME, SFT_VERSION, SYS_DATE  )  VALUES (1, 0, 0, 0, 0, 'ZafirantaDll', '%1', "
                             "CURRENT_DATE )")
                  .arg(QLatin1String(kVersion)));
        // Needs the procedure that CreatedProcedure puts in place, so this action belongs after
        // that one.
        s.run(QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE"));
        return true;
    });
}

} // namespace ZafirantaLib
