#pragma once
// A whole backup or restore through the services manager that serves the database,
// its verbose output handed over line by line as it comes (the caller's progress).
// The calling thread waits; `idle`, when given, runs whenever a second passes
// without output, so a window can keep painting. Throws FbServiceError when the
// manager cannot be reached, refuses the log-in, or the action fails; a backup that
// "finished" without writing its file counts as failed.
//
// The database is the ini list's text: a plain path is backed up by the embedded
// engine in this process (a Classic-mode root shares the file with every other
// program that has it open, so nobody needs to leave); "host:path" by that
// server, which also writes the backup file, on its own machine.

#include <QString>

#include <functional>

struct FbServiceProgress {
    std::function<void(const QString& line)> line;
    std::function<void()> idle;
};

void FbBackupDatabase(const QString& database, const QString& backupFile, const QString& user,
                      const QString& password, const FbServiceProgress& progress = {});

// Restores into `database` (created; with `replace` an existing one is overwritten).
void FbRestoreDatabase(const QString& backupFile, const QString& database, const QString& user,
                       const QString& password, bool replace, const FbServiceProgress& progress = {});
