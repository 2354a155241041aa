/*
 * Works out the inputs of a backup run from the ini file, the configuration and the database path.
 * Each function stands alone except for two chains: BackupBaseName builds on BackupFolder, and
 * RemoteBackupFolder upper-cases what DatabaseFileStem returns. No state is kept between calls, so
 * the ini is read again on each request.
 */
#include "core/maintenance/BackupSettings.h"

#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QRegularExpression>

BackupFtpSettings ReadBackupFtpSettings()
{
    BackupFtpSettings s;
    IniFile ini(IniConfigPath());
    if (!ini.exists() || !ini.load())
        return s;
    const QString section = QStringLiteral("FTP");
    s.host = ini.readString(section, QStringLiteral("HOST")).trimmed();
    s.user = ini.readString(section, QStringLiteral("USER")).trimmed();
    s.password = UnprotectSecret(ini.readString(section, QStringLiteral("PASSWORD")));
    return s;
}

QString BackupDatabase(const TConfig& config, const QString& loggedOnDatabase)
{
    if (!config.PATHBASEDADOS.trimmed().isEmpty())
        return config.PATHBASEDADOS.trimmed();
    if (!loggedOnDatabase.trimmed().isEmpty())
        return loggedOnDatabase.trimmed();
    return config.Database.section(QLatin1Char(';'), 0, 0).trimmed();
}

QString BackupFolder()
{
    return ProgramFile(QStringLiteral("Backup"));
}

QString BackupBaseName(const QString& fileToBackup, const QDateTime& when)
{
    // Separators go first, then "..": "../x" becomes ".._x" and then "__x", so the name cannot
    // climb out of the backup folder.
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    QString name = fileToBackup.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    name.replace(QStringLiteral(".."), QStringLiteral("_"));
    return BackupFolder() + QLatin1Char('/') + name + when.toString(QStringLiteral("ddMMyyyyHHmmss"));
}

QString DatabaseFileStem(const QString& database)
{
    QString name = database.trimmed();
    // The last separator of either kind wins: "servidor:/dados/loja.fdb" is cut at index 15 and
    // gives "loja". With none, cut is -1 and the whole name stays.
    const qsizetype cut = std::max({name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')),
                                    name.lastIndexOf(QLatin1Char(':'))});
    name = name.mid(cut + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString RemoteBackupFolder(const QString& database)
{
    return DatabaseFileStem(database).toUpper();
}
