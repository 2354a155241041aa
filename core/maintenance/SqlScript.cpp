/*
 * Runs what a user types in the SQL tool and rebuilds the stored procedures. ExecuteScript trims
 * the text, logs it masked, sends it and logs a failure with the quoted values removed.
 * MaskSqlLiterals serves both log lines: one uses the masked statement, the other the list of
 * literals. RefreshProcedures is separate and works through the schema library.
 */
#include "core/maintenance/SqlScript.h"

#include "core/base/DayLog.h"
#include "core/logon/UserRights.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/system/ServiceControl.h"
#include "platform/db/DbConnection.h"

#include <QThread>

#include <algorithm>

bool CanUseSqlTool(DbConnection& db, int userId, bool perUserMenu)
{
    if (userId <= 0)
        return false;
    // The rights are queried only when the per-user menu is on.
    return !perUserMenu || UserMenuOptions(db, userId).contains(kSqlToolMenuItem);
}

QString MaskSqlLiterals(const QString& sql, QStringList* literals)
{
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c != QLatin1Char('\'')) {
            out += c;
            continue;
        }
        // A literal runs to the next lone quote; '' inside is a quote of its text.
        QString text;
        // For x = 'a''b' the doubled quote adds one quote to the text and is skipped, so the
        // literal is a'b and the output x = '***'. An unclosed literal runs to the end of the text
        // and is masked too.
        qsizetype j = i + 1;
        for (; j < sql.size(); ++j) {
            if (sql.at(j) == QLatin1Char('\'')) {
                if (j + 1 < sql.size() && sql.at(j + 1) == QLatin1Char('\'')) {
                    text += QLatin1Char('\'');
                    ++j;
                    continue;
                }
                break;
            }
            text += sql.at(j);
        }
        // Empty literals are left out because replacing an empty string would insert the mask
        // between all characters of the error message.
        if (literals && !text.isEmpty())
            *literals << text;
        out += QStringLiteral("'***'");
        // i now stands on the closing quote, and the loop's ++i steps past it.
        i = j;
    }
    return out;
}

QString TrimScript(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

void WriteScriptLog(const QString& login, const QString& sql)
{
    WriteLog(QStringLiteral("Manutenção de Tabelas [%1]: %2").arg(login, MaskSqlLiterals(TrimScript(sql))));
}

void WriteScriptErrorLog(const QString& login, const QString& sql, const QString& error)
{
    QStringList literals;
    MaskSqlLiterals(sql, &literals);
    // Longest first, so a literal inside another is not left half shown.
    std::sort(literals.begin(), literals.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString logged = error;
    for (const QString& literal : literals)
        logged.replace(literal, QStringLiteral("***"));
    WriteLog(QStringLiteral("Erro ao executar script [%1]: %2").arg(login, logged.simplified()));
}

ScriptOutcome ExecuteScript(DbConnection& db, const QString& text, const QString& login)
{
    ScriptOutcome outcome;
    const QString sql = TrimScript(text);
    if (sql.isEmpty())
        return outcome;
    outcome.ran = true;
    // Logged before it is sent, so the trace exists whatever the statement does.
    WriteScriptLog(login, sql);
    try {
        db.executeDirect(sql);
        outcome.ok = true;
    } catch (const DbError& e) {
        outcome.error = e.message();
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    if (!outcome.ok)
        WriteScriptErrorLog(login, sql, outcome.error);
    return outcome;
}

ProcedureRefresh RefreshProcedures(ZafirantaLibrary& library, const QString& database)
{
    if (!library.exists() || !library.load())
        return ProcedureRefresh::NoLibrary;
    const QString machine = QStringLiteral("LocalHost");
    const QString service = QStringLiteral("FirebirdServerDefaultInstance");
    // The service is started again only if it was stopped here.
    if (ServiceStop(machine, service, database)) {
        QThread::msleep(100);
        ServiceStart(machine, service, database);
    }
    // Both results are stored first; calling the functions inside the || below would skip the
    // second after a failure of the first.
    const int dropped = library.DropProcedure(database);
    const int created = library.CreatedProcedure(database);
    return dropped == -1 || created == -1 ? ProcedureRefresh::Failed : ProcedureRefresh::Done;
}
