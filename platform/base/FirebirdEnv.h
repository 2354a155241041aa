#pragma once
// The embedded Firebird engine reads its configuration from the folder named by the
// FIREBIRD environment variable. We keep a root of our own there, with
// ServerMode = Classic, so that the back office, the point of sale and the tests can
// open one database file from several processes at once (the default engine mode
// opens a file exclusively). The root links to the installed plugins, intl folder and
// message file. Must run before the first Firebird call of the process.

#include <QString>
#include <QStringList>

// Creates (or refreshes) a Firebird root in `rootDir`. False with a reason when the
// installed engine cannot be found or the folder cannot be written.
bool PrepareFirebirdRoot(const QString& rootDir, QString* error = nullptr);

// Prepares ProgramDir()/firebird and points FIREBIRD at it, unless FIREBIRD is
// already set by the environment (an installation may name its own root). A root
// prepared here gets a lock folder of its own, <root>/lock (FIREBIRD_LOCK, unless
// the environment names one): the engine's shared lock files of the programs of this
// folder, and of nothing else. For as long as the process runs it is one of that
// folder's holders; the first holder to come after every earlier one has ended
// clears what they left (a killed program's files, a lock it died holding), provided
// no live process maps any of them. Once per process; the later calls only answer.
bool EnsureEmbeddedFirebird(QString* error = nullptr);

// The lock folder this process holds (empty when it holds none), and the names of
// the files it cleared there on taking it.
QString EngineLockFolder();
QStringList ClearedEngineLockFiles();

// The process's first engine work (a scratch database made and removed, which goes
// through every lock a first attach or create takes), on a thread of its own, waited
// for at most `waitSeconds`: an engine that a killed program left locked makes every
// later attach wait for ever, and a stop signal then ends nothing. Call it before the
// program's first attach, after EnsureEmbeddedFirebird.
enum class EngineCheck {
    Answered, // the engine works
    Failed,   // it answered with an error (in *detail); attaching may still work
    NoAnswer, // nothing within the time: the engine is stuck for this process
    Stopped,  // a stop signal came while waiting
};
EngineCheck CheckEmbeddedEngine(int waitSeconds, QString* detail = nullptr);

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

// Stops the engine of this process (every attachment is cut): before the files it
// works with (its lock folder) are removed.
void StopEmbeddedEngine();

// The folder of the installed engine (plugins, intl, firebird.msg); empty when absent.
QString InstalledFirebirdDir();
