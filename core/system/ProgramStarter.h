#pragma once
// Starts the sibling programs of the program folder (the point of sale, the updater,
// the report program) detached, by file name and an argument list, never through a
// shell command line. Tests replace the starter to see what would be started.
// UI thread; never throws.

#include <QString>
#include <QStringList>

#include <functional>

// (full path, arguments, working folder, "NAME=value" entries added to the
// environment) -> started.
using ProgramStarterFn = std::function<bool(const QString& path, const QStringList& args, const QString& workDir,
                                            const QStringList& environment)>;

// Starts ProgramDir()/<name> in the program folder, with `environment` ("NAME=value")
// added to this program's; false when it did not start.
bool StartProgram(const QString& name, const QStringList& args = {}, const QStringList& environment = {});
// Starts a program found on the PATH (the desktop's calculator, ...).
bool StartSystemProgram(const QString& path, const QStringList& args = {});

// Installs a starter; returns the previous one. An empty one restores QProcess.
ProgramStarterFn SetProgramStarter(ProgramStarterFn starter);
