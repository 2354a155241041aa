#pragma once
// Per-test-program scratch space: TIVRA_HOME (the program folder the code under test
// sees) is a fresh folder under the build's testtmp, removed when the run passes.
// Scratch databases are embedded Firebird files created through the client library.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class TestEnv final
{
public:
    static void init(const char* argv0);
    // The program folder of this test run.
    static QString home();
    // Removes the program folder of this run with everything below it.
    static void removeHome();
    // A new empty folder below home().
    static QString newDir(const QString& hint);
    // A path for a database file that does not exist yet.
    static QString newDatabasePath(const QString& hint);
    // Creates an empty UTF8 database (dialect 3, page size 16384, commits not forced
    // through to the disk) and returns its path; fails the calling test on error.
    static QString createDatabase(const QString& hint);
};

// Every file below `folder` (hidden ones included) by its path relative to it, with
// its bytes; paths starting with one of `skipped` are left out.
QMap<QString, QByteArray> ReadFileTree(const QString& folder, const QStringList& skipped = {});
