#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/Scramble.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QFile>

void WriteShopIni(const QString& database, bool withSettingSection)
{
    const QString path = IniConfigPath();
    QFile::remove(path);
    Config() = TConfig();
    if (database.isEmpty())
        return;
    IniFile ini(path);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), database);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(QStringLiteral("masterkey")));
    if (withSettingSection)
        ini.writeString(QStringLiteral("SETTING"), QStringLiteral("BACKUP"), QStringLiteral("YES"));
    ReadIniConfig();
}

QString InstallSchemaLibrary()
{
    const QString target = ProgramFile(QStringLiteral("libZafirantaDll.so"));
    if (!QFile::exists(target))
        QFile::copy(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"), target);
    return target;
}

DayLogMark::DayLogMark()
{
    m_size = QFile(DayLogFile()).size();
}

QStringList DayLogMark::lines() const
{
    QFile f(DayLogFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(m_size);
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.mid(line.indexOf(QStringLiteral(" : ")) + 3);
    return out;
}
