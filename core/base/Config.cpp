/*
 * Keeps one settings record for the process and fills it from the INI file in the program folder.
 * ReadIniConfig gathers the values in a local record and assigns it to the shared one as its last
 * step, so a refused read changes nothing. Since Config() returns a reference to that record, code
 * that holds it sees the new values after a later read.
 */
#include "core/base/Config.h"

#include "core/base/Scramble.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QFileInfo>

TConfig& Config()
{
    static TConfig config;
    return config;
}

QString IniConfigPath()
{
    return ProgramFile(QStringLiteral("Zafiranta.ini"));
}

bool ReadIniConfig(QString* error)
{
    const QString path = IniConfigPath();
    const auto refuse = [&](const char* why) {
        if (error)
            *error = QStringLiteral("arquivo de configuração %1 %2").arg(path, QString::fromUtf8(why));
        return false;
    };
    if (!QFileInfo::exists(path))
        return refuse("não encontrado");
    IniFile ini(path);
    // A folder with this name passes the existence test above, so isFile() turns it into the
    // unreadable case.
    if (!QFileInfo(path).isFile() || !ini.load())
        return refuse("não pôde ser lido");
    if (!ini.sectionExists(QStringLiteral("DATABASE")))
        return refuse("sem a seção [DATABASE]");
    const auto str = [&](const char* section, const char* key, const char* dflt = "") {
        return ini.readString(QLatin1String(section), QLatin1String(key), QLatin1String(dflt));
    };
    // Only the word YES, in any letter case, gives true; 1 or TRUE counts as false.
    const auto yes = [&](const char* section, const char* key, const char* dflt) {
        return str(section, key, dflt).toUpper() == QLatin1String("YES");
    };
    TConfig c;
    c.DBType = DecodePassword(str("DATABASE", "DBType"));
    c.Database = str("DATABASE", "Database");
    c.User_Name = DecodePassword(str("DATABASE", "User_Name"));
    c.Password = DecodePassword(str("DATABASE", "Password"));
    c.HEIGHT = str("SETTING", "HEIGHT");
    c.WIDTH = str("SETTING", "WIDTH");
    c.DataBaseEcf = str("DATABASE", "DataBaseEcf");
    c.Login = str("DATABASE", "Login");
    c.SQLLog = yes("SETTING", "SQLLog", "NO");
    c.WindowState = yes("SETTING", "WindowState", "NO");
    c.EnableMenu = yes("SETTING", "EnableMenu", "YES");
    c.Image = yes("SETTING", "Image", "YES");
    c.UPDTEDB = str("SETTING", "UPDTEDB");
    c.UPDATEEXE = str("SETTING", "UPDATEEXE").toUpper();
    c.XML = str("SETTING", "XML").toUpper();
    c.ECF = str("PROCESSECF", "ECF").toUpper();
    c.FTP = str("SETTING", "FTP");
    c.PATHBASEDADOS = str("SETTING", "PATHBASEDADOS");
    c.BACKUP = yes("SETTING", "BACKUP", "YES");
    c.PATHBACKUP = str("SETTING", "PATHBACKUP");
    c.PRINTER = str("SETTING", "PRINTER");
    c.PRINTPORT = str("SETTING", "PRINTPORT");
    c.REMOTE = str("SETTING", "REMOTE", "YES").trimmed();
    // With an empty default a missing key means false, while EnableMenu, Image and BACKUP are true
    // without theirs.
    c.GAVETA = yes("SETTING", "GAVETA", "");
    Config() = c;
    return true;
}
