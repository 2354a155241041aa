#pragma once
// The log-on's question to the maker's update database: which version must this
// shop run? Settings come from TivraUpdater.ini in the program folder (section
// SERVIDOR): Host and Porta of the update service the updater talks to, and the
// update database itself, DataBase (host:path or host/port:path), User_Name and
// Password (both scrambled, as in Zafiranta.ini). The shop's own credentials are
// never sent there. Versions compare by number. UI thread; never throws: failures
// are day-log lines and mean "no update".

#include "platform/base/VersionNumbers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DbConnection;

struct UpdaterSettings {
    bool present = false; // the ini file exists: the check is on
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;
};

// Reads ProgramFile("TivraUpdater.ini").
UpdaterSettings ReadUpdaterSettings();

struct RequiredVersion {
    QString text; // major.minor.release.build, each as the update database wrote it
    std::optional<VersionNumbers> numbers;
};

// The version the update database requires for the active customer whose document
// is `shopDocument` and the software 'TIVRA'; nullopt when there is no such row.
// Throws DbError when the query fails.
std::optional<RequiredVersion> QueryRequiredVersion(DbConnection& updateDb, const QString& shopDocument);

// The updater's arguments, one value per argument, so that a folder with blanks
// reaches it whole. -curver carries the installed version: the updater compares it
// with the one the service requires.
QStringList UpdaterArguments(const UpdaterSettings& settings, const QString& installedVersion,
                             const QString& programFolder, const QString& shopDocument);

struct UpdateCheckServices {
    // The shop's document (COP_DOC of the first active company), read afresh.
    std::function<QString()> shopDocument;
    // Starts ProgramFile(name) with the arguments; false when it did not start.
    std::function<bool(const QString& name, const QStringList& args)> startProgram;
    // The running program's version text (GetExeVersion).
    QString runningVersion;
};

// True when the updater was started and the program must end. No settings file, no
// reachable update database, no customer row, an unreadable version or the same
// version: false, and the log-on goes on.
bool CheckSoftwareUpdate(const UpdateCheckServices& services);
