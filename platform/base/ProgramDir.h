#pragma once
// Where the running program keeps its ini files, Log folder, Backup folder and
// embedded Firebird root, and where a user's work files go. Pure functions of the
// process (WorkDir also makes its folder); never throw.

#include <QString>

// The program folder: the folder of the running executable, unless the
// environment variable TIVRA_HOME names another one (the run script and the tests
// use that to keep a shop's files apart from the build tree).
QString ProgramDir();

// ProgramDir() + "/" + name.
QString ProgramFile(const QString& name);

// A folder of the user's own for work files that live only while a task runs (a
// camera capture before it is saved, say): TIVRA_WORKDIR when set, else the user's
// writable application-data location + "/work"; made when missing. Never the
// program folder, which an installation may keep read-only. Empty when no folder can
// be made.
QString WorkDir();
