#pragma once
// The rules of the SQL maintenance tool: who may use it, running one typed
// statement on the shop connection with its trace in the day log, and the stored
// procedures rebuilt through the schema library. Running what a permitted user
// types is the tool's job; the day log gets the statement with its quoted values
// masked, since they may be passwords. UI thread; never throw.

#include <QString>
#include <QStringList>

class DbConnection;
class ZafirantaLibrary;

// The menu item whose right opens and runs the tool.
inline const QString kSqlToolMenuItem = QStringLiteral("frmExecuteScript");

// The rule of the menu: with the per-user menu on (the ini's EnableMenu), the user's
// menu rights (USERSXOPTIONS, as the menu compares them) must hold the tool; with it
// off every logged-on user sees the item and may use it.
bool CanUseSqlTool(DbConnection& db, int userId, bool perUserMenu);

// The statement with every quoted literal shown as '***'; the literals' texts in
// *literals, for scrubbing an error message that quotes them back.
QString MaskSqlLiterals(const QString& sql, QStringList* literals = nullptr);

// Leading and trailing blanks and control characters removed.
QString TrimScript(const QString& text);

// The tool's day-log lines: "Manutenção de Tabelas [<login>]: <masked statement>"
// and, with an error, "Erro ao executar script [<login>]: <message>" with the
// statement's literals scrubbed out of the message.
void WriteScriptLog(const QString& login, const QString& sql);
void WriteScriptErrorLog(const QString& login, const QString& sql, const QString& error);

struct ScriptOutcome {
    bool ran = false;  // false for an empty text: nothing was sent
    bool ok = false;
    QString error;     // the server's message, for the user who typed the statement
};

// Sends the trimmed text once, as one statement, unprepared, and commits; both
// day-log lines above.
ScriptOutcome ExecuteScript(DbConnection& db, const QString& text, const QString& login);

enum class ProcedureRefresh {
    NoLibrary, // the library file is missing or does not load: nothing was done
    Failed,    // DropProcedure or CreatedProcedure answered -1
    Done,
};

// "Ativa Procedure's": the database taken down and back (ServiceStop/ServiceStart,
// which do nothing for an embedded file), then DropProcedure and CreatedProcedure,
// both called whatever the first answered.
ProcedureRefresh RefreshProcedures(ZafirantaLibrary& library, const QString& database);
