// Names a backup run is made of: the database, the files, the FTP folder and server.
#include "core/maintenance/BackupSettings.h"
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(BackupSettings, TheRemoteFolderIsTheDatabaseFileNameWithoutItsExtension)
{
    // The folder is what follows the last slash, backslash or colon, cut at the first dot and put
    // in upper case. So /dados/loja.2024.fdb gives LOJA, not LOJA.2024, and an alias such as
    // servidor:loja works without a path.
    const struct {
        const char* name;
        const char* database;
        const char* folder;
    } cases[] = {
        {"server_path", "servidor:/dados/loja.fdb", "LOJA"},
        {"windows_path", "C:\\Tivra\\Dados\\Mercado.FDB", "MERCADO"},
        {"several_dots", "/dados/loja.2024.fdb", "LOJA"},
        {"server_alias", "servidor:loja", "LOJA"},
        {"no_dot_taken_whole", "/dados/lojacentro", "LOJACENTRO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteBackupFolder(QString::fromUtf8(c.database)), QString::fromUtf8(c.folder)) << c.name;
}

TEST(BackupSettings, TheBaseNameStaysInTheBackupFolder)
{
    // One-digit hour, minute and second show the zero padding: 26/12/2024 at 9:05:07 must become
    // 26122024090507, day first.
    const QDateTime when(QDate(2024, 12, 26), QTime(9, 5, 7));
    EXPECT_EQ(BackupBaseName(QStringLiteral("LOJA"), when), ProgramDir() + QStringLiteral("/Backup/LOJA26122024090507"));
    // The leading ../../ comes back as four underscores and the slash before x as one more, so no
    // separator is left that could lead out of the Backup folder.
    EXPECT_EQ(BackupBaseName(QStringLiteral("../../etc/x"), when), ProgramDir() + QStringLiteral("/Backup/____etc_x26122024090507"));
}

TEST(BackupSettings, TheDatabaseIsTheConfiguredOneElseTheLoggedOnOneElseTheFirstOfTheList)
{
    TConfig config;
    config.Database = QStringLiteral("srv:/a.fdb;srv:/b.fdb");
    EXPECT_EQ(BackupDatabase(config, QString()), QStringLiteral("srv:/a.fdb"));
    EXPECT_EQ(BackupDatabase(config, QStringLiteral("srv:/b.fdb")), QStringLiteral("srv:/b.fdb"));
    // Once set, this path wins even over the logged-on database passed below, and the blanks
    // around it are trimmed.
    config.PATHBASEDADOS = QStringLiteral(" /dados/loja.fdb ");
    EXPECT_EQ(BackupDatabase(config, QStringLiteral("srv:/b.fdb")), QStringLiteral("/dados/loja.fdb"));
}

TEST(BackupSettings, FtpServerComesFromTheIniWithItsPasswordOpened)
{
    WriteShopIni(QStringLiteral("/dados/loja.fdb"));
    IniFile ini(IniConfigPath());
    ini.writeString(QStringLiteral("FTP"), QStringLiteral("HOST"), QStringLiteral("ftp.exemplo.com.br"));
    ini.writeString(QStringLiteral("FTP"), QStringLiteral("USER"), QStringLiteral("loja"));
    // The ini holds the password in its protected form, so the plain text expected below proves
    // that reading opens it.
    ini.writeString(QStringLiteral("FTP"), QStringLiteral("PASSWORD"), ProtectSecret(QStringLiteral("S3nha!")));
    const BackupFtpSettings s = ReadBackupFtpSettings();
    EXPECT_EQ(s.host, QStringLiteral("ftp.exemplo.com.br"));
    EXPECT_EQ(s.user, QStringLiteral("loja"));
    EXPECT_EQ(s.password, QStringLiteral("S3nha!"));
    // Writing the shop ini anew leaves no FTP host, which must read as an empty string.
    WriteShopIni(QString());
    EXPECT_TRUE(ReadBackupFtpSettings().host.isEmpty());
}

} // namespace
