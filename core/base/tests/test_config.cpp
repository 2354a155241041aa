/*
 * Checks how ReadIniConfig() fills the shared Config() record from an ini file, and that the
 * credential codec round-trips and refuses malformed text. The ini tests write a real file at
 * IniConfigPath(), read it and compare the record; the fixture resets both around each test.
 */
#include "core/base/Config.h"
#include "core/base/Scramble.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Truncates, so a second call in one test replaces the whole file. Without the Text flag the
// bytes, "\r\n" included, land as given.
void writeIni(const QByteArray& text)
{
    QFile f(IniConfigPath());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

class ReadIniConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record outlives a test, so values read by the one before would otherwise pass for
        // defaults here.
        Config() = TConfig{};
        QFile::remove(IniConfigPath());
    }
    void TearDown() override { QFile::remove(IniConfigPath()); }
};

} // namespace

TEST_F(ReadIniConfigTest, MissingFileOrSectionLeavesTheRecordUnchanged)
{
    // A marker value: it must survive both refusals, the missing file and the file without
    // [DATABASE].
    Config().Database = "kept";
    EXPECT_FALSE(ReadIniConfig());
    writeIni("[SETTING]\r\nSQLLog=YES\r\n");
    EXPECT_FALSE(ReadIniConfig());
    EXPECT_EQ(Config().Database, "kept");
    EXPECT_FALSE(Config().SQLLog);
}

// A file that is there but cannot be used is not reported as missing.
TEST_F(ReadIniConfigTest, RefusalSaysWhyTheFileCannotBeUsed)
{
    QString error;
    EXPECT_FALSE(ReadIniConfig(&error));
    EXPECT_EQ(error, QStringLiteral("arquivo de configuração %1 não encontrado").arg(IniConfigPath()));
    // The Database key stands before any section and "[SETTING" is never closed, so the file is
    // readable but has no [DATABASE].
    writeIni("Database=/data/shop.fdb\r\n[SETTING\r\n");
    EXPECT_FALSE(ReadIniConfig(&error));
    EXPECT_EQ(error, QStringLiteral("arquivo de configuração %1 sem a seção [DATABASE]").arg(IniConfigPath()));
    QFile::remove(IniConfigPath());
    // A folder at the ini's path exists but cannot be read as a file, which brings out the third
    // message.
    ASSERT_TRUE(QDir().mkdir(IniConfigPath()));
    EXPECT_FALSE(ReadIniConfig(&error));
    EXPECT_EQ(error, QStringLiteral("arquivo de configuração %1 não pôde ser lido").arg(IniConfigPath()));
    // TearDown's QFile::remove() does not delete folders, so this one goes here.
    QDir().rmdir(IniConfigPath());
}

TEST_F(ReadIniConfigTest, DefaultsWhenKeysAreAbsent)
{
    writeIni("[DATABASE]\r\nDatabase=/data/shop.fdb\r\n");
    ASSERT_TRUE(ReadIniConfig());
    const TConfig& c = Config();
    EXPECT_EQ(c.DBType, "");
    EXPECT_EQ(c.Database, "/data/shop.fdb");
    // The switches do not share one default: these three are on when absent, the next three off.
    EXPECT_TRUE(c.EnableMenu);
    EXPECT_TRUE(c.Image);
    EXPECT_TRUE(c.BACKUP);
    EXPECT_FALSE(c.SQLLog);
    EXPECT_FALSE(c.WindowState);
    EXPECT_FALSE(c.GAVETA);
    EXPECT_EQ(c.REMOTE, "YES");
}

TEST_F(ReadIniConfigTest, ReadsScrambledCredentialsSwitchesAndCases)
{
    // Only "yes" in either case turns a switch on here. "Y" leaves WindowState off, and "1" even
    // turns off EnableMenu, which is on by default.
    writeIni(("[DATABASE]\r\nDBType=" + EncodePassword("Interbase") + "\r\nDatabase=srv:/d/a.fdb;/d/b.fdb\r\n"
              "User_Name=" + EncodePassword("SYSDBA") + "\r\nPassword=" + EncodePassword("s3cr3t") + "\r\n"
              "[SETTING]\r\nSQLLog=yes\r\nWindowState=Y\r\nEnableMenu=1\r\nBACKUP=no\r\nXML=true\r\n"
              "UPDATEEXE=tivra\r\nREMOTE=  NO  \r\nGAVETA=YES\r\nPATHBACKUP=/mnt/bk\r\n"
              "[PROCESSECF]\r\nECF=bematech\r\n").toUtf8());
    ASSERT_TRUE(ReadIniConfig());
    const TConfig& c = Config();
    EXPECT_EQ(c.DBType, "Interbase");
    EXPECT_EQ(c.User_Name, "SYSDBA");
    EXPECT_EQ(c.Password, "s3cr3t");
    EXPECT_EQ(c.Database, "srv:/d/a.fdb;/d/b.fdb");
    EXPECT_TRUE(c.SQLLog);
    EXPECT_FALSE(c.WindowState);
    EXPECT_FALSE(c.EnableMenu);
    EXPECT_FALSE(c.BACKUP);
    EXPECT_TRUE(c.GAVETA);
    EXPECT_EQ(c.XML, "TRUE");
    EXPECT_EQ(c.UPDATEEXE, "TIVRA");
    EXPECT_EQ(c.ECF, "BEMATECH");
    EXPECT_EQ(c.REMOTE, "NO");
    EXPECT_EQ(c.PATHBACKUP, "/mnt/bk");
}

TEST(Scramble, EncodesAsUpperHexOfXorAndDecodesBack)
{
    const unsigned char k = CodecKey();
    const QString enc = EncodePassword("A");
    // Built from the key in force, so the test holds under an overridden key as well.
    EXPECT_EQ(enc, QString::asprintf("%02X", 'A' ^ k));
    EXPECT_EQ(EncodePassword(""), "");
    for (const char* text : {"SYSDBA", "masterkey", "a b;c=d", "ÇÃO"})
        EXPECT_EQ(DecodePassword(EncodePassword(QString::fromUtf8(text))), QString::fromUtf8(text)) << text;
    EXPECT_EQ(DecodePassword(EncodePassword("AB").toLower()), "AB");
}

TEST(Scramble, MalformedInputDecodesToEmptyAndOddTailIsIgnored)
{
    const QString enc = EncodePassword("XY");
    EXPECT_EQ(DecodePassword(enc + "7"), "XY");
    // One bad pair discards the whole result, not just its own byte.
    EXPECT_EQ(DecodePassword(enc + "G1"), "");
    EXPECT_EQ(DecodePassword("1"), "");
    EXPECT_EQ(DecodePassword(" 1"), "");
    EXPECT_EQ(DecodePassword("+1"), "");
}
