/*
 * Feeds sample INI bytes to IniFile and checks the values it reads and the exact bytes it leaves
 * after a write. writeFile() puts each sample on disk and returns its path, and readFile() fetches
 * the raw bytes back, so line ends and comments are compared too.
 */
#include "platform/base/IniFile.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Leaving the function closes f and flushes the bytes, so the caller can open the returned path at
// once.
QString writeFile(const QByteArray& bytes)
{
    const QString path = TestEnv::newDir(QStringLiteral("ini")) + QStringLiteral("/t.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(IniFile, SectionsAndKeysIgnoreCaseAndValuesStayRaw)
{
    // Semicolons inside a value are data, and blanks around a key or value are dropped.
    IniFile ini(writeFile("[DATABASE]\r\nDatabase=localhost:/data/a.fdb;b.fdb\r\n"
                          "; a comment\r\nUser_Name = 1A2B \r\n[Setting]\r\nSQLLog=yes;no\r\n"));
    EXPECT_TRUE(ini.sectionExists("database"));
    EXPECT_EQ(ini.readString("Database", "DATABASE"), "localhost:/data/a.fdb;b.fdb");
    EXPECT_EQ(ini.readString("DATABASE", "user_name"), "1A2B");
    EXPECT_EQ(ini.readString("SETTING", "SQLLOG"), "yes;no");
    EXPECT_EQ(ini.readString("SETTING", "Missing", "dflt"), "dflt");
    EXPECT_FALSE(ini.sectionExists("PROCESSECF"));
}

TEST(IniFile, WritingOneKeyKeepsTheRestOfTheFile)
{
    const QString path = writeFile("; installed by hand\r\n[DATABASE]\r\nDatabase=x.fdb\r\n\r\n"
                                   "[SETTING]\r\nBACKUP=YES\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("setting", "PATHBACKUP", "/mnt/copy"));
    ASSERT_TRUE(ini.writeString("DATABASE", "database", "y.fdb"));
    ASSERT_TRUE(ini.writeString("NEW", "K", "v"));
    // The rewritten key takes the spelling of the call, a new key goes below the last one of its
    // section, and a new section follows a blank line at the end.
    EXPECT_EQ(readFile(path), QByteArray("; installed by hand\r\n[DATABASE]\r\ndatabase=y.fdb\r\n\r\n"
                                         "[SETTING]\r\nBACKUP=YES\r\nPATHBACKUP=/mnt/copy\r\n\r\n[NEW]\r\nK=v\r\n"));
}

TEST(IniFile, FileThatIsNotUtf8IsReadAsWindows1252)
{
    // E3 followed by a plain o is not valid UTF-8, so the file is read as Windows-1252, where E3
    // is ã.
    IniFile ini(writeFile("[SETTING]\r\nPRINTER=Impress\xE3o\r\n"));
    EXPECT_EQ(ini.readString("SETTING", "PRINTER"), QString::fromUtf8("Impressão"));
    IniFile utf8(writeFile("[SETTING]\r\nPRINTER=Impress\xC3\xA3o\r\n"));
    EXPECT_EQ(utf8.readString("SETTING", "PRINTER"), QString::fromUtf8("Impressão"));
}

TEST(IniFile, MissingFileReadsDefaults)
{
    IniFile ini(TestEnv::newDir("ini") + "/none.ini");
    EXPECT_FALSE(ini.exists());
    EXPECT_FALSE(ini.sectionExists("DATABASE"));
    EXPECT_EQ(ini.readString("DATABASE", "Database", "d"), "d");
}
