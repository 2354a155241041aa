#pragma once
// The upgrade script: walks a step list over one session, step after step, each
// failure logged and the walk going on; and the check that the schema the list
// describes is really there, which decides whether the version may be recorded.
// Never throws.

#include <QString>
#include <QStringList>

class SchemaSession;
struct SchemaStep;
struct SchemaStepList;

// Runs one step.
void RunSchemaStep(SchemaSession& s, const SchemaStep& step);

// Runs every step in order, after logging the lines the reader could not take. False
// when the walk had to stop because the connection broke; the remaining steps are
// skipped. With `stopAfter` at zero or more, only that many steps run, as in an
// upgrade that was killed there (what the tests of resumed upgrades start from).
bool RunSchemaSteps(SchemaSession& s, const SchemaStepList& list, int stopAfter = -1);

// What the list creates but the database lacks: "TABLE T", "FIELD T.C" and "PK T"
// (a primary key whose columns all refuse nulls). Keys to other tables, indexes and
// data steps are left out: their failures on a first run are expected, and the next
// run makes them. A failed catalogue read gives one entry saying so.
QStringList MissingSchemaItems(SchemaSession& s, const SchemaStepList& list);

// Deletes the work files of the database copy from ProgramDir()/Backup (*.xml, *.pdf,
// *.TXT, *.zip, *.fbk, in any letter case); failures are ignored.
void EmptyBackupFolder();
