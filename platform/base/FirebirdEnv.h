#pragma once
// The embedded Firebird engine reads its configuration from the folder named by the
// FIREBIRD environment variable. We keep a root of our own there, with
// ServerMode = Classic, so that the back office, the point of sale and the tests can
// open one database file from several processes at once (the default engine mode
// opens a file exclusively). The root links to the installed plugins, intl folder and
// message file. Must run before the first Firebird call of the process.

#include <QString>

// Creates (or refreshes) a Firebird root in `rootDir`. False with a reason when the
// installed engine cannot be found or the folder cannot be written.
bool PrepareFirebirdRoot(const QString& rootDir, QString* error = nullptr);

// Prepares ProgramDir()/firebird and points FIREBIRD at it, unless FIREBIRD is
// already set by the environment (an installation may name its own root).
bool EnsureEmbeddedFirebird(QString* error = nullptr);

// Creates an empty database file (UTF8, dialect 3, 16 KiB pages) through the client
// library: a plain path embedded, host:path on a server. False with the server's
// message when it fails (the file exists, no right to write, ...). A shop's database
// writes every commit through to the disk; scratch databases of tests, which nobody
// needs after a power cut, may leave that to the system (`forcedWrites` false).
enum class ForcedWrites { On, Off };
bool CreateFirebirdDatabase(const QString& database, const QString& user, const QString& password,
                            QString* error = nullptr, ForcedWrites forcedWrites = ForcedWrites::On);

// The client library stops its engine when the process receives SIGINT or SIGTERM,
// and leaves the process running without a database. After this call such a signal
// also ends the Qt application's event loops (once the engine has stopped), so a
// program that the system asks to stop (a logout, a shutdown, kill) ends instead of
// going on with every connection lost. Once per process; needs a QCoreApplication.
void QuitApplicationOnEngineSignal();

// The folder of the installed engine (plugins, intl, firebird.msg); empty when absent.
QString InstalledFirebirdDir();
