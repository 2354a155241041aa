#pragma once
// The work behind the library's exports, callable without loading the shared
// object. Each action opens its own connection from the database text and the ini
// file of the program folder, frees it on every path and answers 0 (done) or -1 (no
// connection, another program's upgrade of the database still at work after the wait,
// or the work could not run to its end). Failures go to the day log of
// the host program; nothing is shown. Calls must not overlap. Never throws.

#include "schema/SchemaProcedures.h"
#include "schema/SchemaStepList.h"

#include <QString>

#include <memory>

class DbConnection;

namespace ZafirantaLib {

// The schema version this library brings a database to.
inline constexpr char kVersion[] = "418";

// Reads Zafiranta.ini afresh and attaches to `database`; on failure writes
// "Erro ao conectar DataBase[" + the ini's database list + "] " + the reason and
// returns null.
std::unique_ptr<DbConnection> ConnectDataBase(const QString& database);

// Seconds an action waits for another program's upgrade of the same database before
// it gives up with -1 (every action takes the database's upgrade lock).
inline constexpr int kUpgradeLockWaitSeconds = 60;
// For tests: the wait of the actions from now on; returns the previous one.
int SetUpgradeLockWait(int seconds);

int DropProcedure(const QString& database);
// Empties the Backup folder, connects, deletes the version row and walks the step
// list. A walk with failed steps still answers 0 (the caller goes on to recreate the
// procedures); what it left undone keeps UpdateVersion from recording the version.
int UpdateDataBaseZafiranta(const QString& database, const SchemaStepList& steps = SchemaStepList::builtIn());
int CreatedProcedure(const QString& database, const ProcedureTextSource& texts = BuiltInProcedureText);
// Records the version, unless the schema the step list describes is incomplete: then
// -1, so that the next log-on upgrades again.
int UpdateVersion(const QString& database, const SchemaStepList& steps = SchemaStepList::builtIn());

} // namespace ZafirantaLib
