#pragma once
// What a backup run is made of before it starts: the database it copies, the file
// names it writes, the FTP server it may upload to and the folder there. Pure
// functions of their arguments and the ini file; never throw.
//
// The FTP server is an installation setting of Zafiranta.ini:
//     [FTP]
//     HOST=ftp.exemplo.com.br
//     USER=loja
//     PASSWORD={tvs1}...      (ProtectSecret's form; a clear value is read as well)

#include "core/base/Config.h"

#include <QDateTime>
#include <QString>

struct BackupFtpSettings {
    QString host;
    QString user;
    QString password; // clear, in memory only
};

// Zafiranta.ini [FTP]; empty values when the file or the keys are missing.
BackupFtpSettings ReadBackupFtpSettings();

// The database the form shows and backs up: PATHBASEDADOS when set, else the one
// chosen at log-on, else the first entry of the ini's list.
QString BackupDatabase(const TConfig& config, const QString& loggedOnDatabase);

// ProgramDir()/Backup/<FILETOBACKUP><ddmmyyyyhhnnss>, without extension. The
// parameter is a name, not a path: separators and ".." are replaced, so the files
// stay in the backup folder.
QString BackupBaseName(const QString& fileToBackup, const QDateTime& when);
QString BackupFolder();

// The database file's name up to its first "." ("/loja/Tivra.fdb" -> "Tivra"): a
// backup copied to a folder is named after it when FILETOBACKUP is not set.
QString DatabaseFileStem(const QString& database);

// The upload folder: the database file's name up to its first ".", upper-cased
// ("servidor:/dados/loja.fdb" -> "LOJA"); a name without a dot is taken whole.
QString RemoteBackupFolder(const QString& database);
