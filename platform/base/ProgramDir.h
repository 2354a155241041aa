#pragma once
// Where the running program keeps its ini files, Log folder, Backup folder and
// embedded Firebird root. Pure function of the process; never throws.

#include <QString>

// The program folder: the folder of the running executable, unless the
// environment variable TIVRA_HOME names another one (the run script and the tests
// use that to keep a shop's files apart from the build tree).
QString ProgramDir();

// ProgramDir() + "/" + name.
QString ProgramFile(const QString& name);
