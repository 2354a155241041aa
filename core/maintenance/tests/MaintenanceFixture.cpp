/*
 * Sets up the ini file and the schema library that the maintenance tests run against, in the
 * program folder itself, so both outlast a single test.
 */
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/base/Config.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QFile>

void WriteShopIni(const QString& database, bool withSettingSection)
{
    const QString path = IniConfigPath();
    // File and in-memory configuration are both cleared first, so no key from an earlier test
    // survives.
    QFile::remove(path);
    Config() = TConfig();
    if (database.isEmpty())
        return;
    WriteIniDatabaseSection(path, database, QStringLiteral("masterkey"));
    if (withSettingSection)
        IniFile(path).writeString(QStringLiteral("SETTING"), QStringLiteral("BACKUP"), QStringLiteral("YES"));
    ReadIniConfig();
}

QString InstallSchemaLibrary()
{
    const QString target = ProgramFile(QStringLiteral("libZafirantaDll.so"));
    // An existing copy is kept, even when the built library is newer.
    if (!QFile::exists(target))
        QFile::copy(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"), target);
    return target;
}
