/*
 * Compares day-log files byte for byte to fix their naming, stamps, line ends and behaviour when a
 * folder is missing or impossible. The fixture gives each test its own folder and a clock it can
 * set; the last test covers WriteFileLine(), which uses neither.
 */
#include "core/base/DayLog.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DayLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnv::newDir("daylog") + "/Log";
        SetDayLogFolder(folder);
        // The member is read at every call, so a test moves the time just by assigning to `clock`.
        SetDayLogClock([this] { return clock; });
    }
    void TearDown() override
    {
        SetDayLogFolder(QString());
        // The clock hook holds this fixture's address, and gtest destroys the fixture after each
        // test, so the hook must not outlive it.
        SetDayLogClock(nullptr);
    }
    QString folder;
    QDateTime clock{QDate(2026, 3, 9), QTime(7, 5, 3)};
};

} // namespace

TEST_F(DayLogTest, LineFormatAndFileNameFollowTheDate)
{
    WriteLog("Erro ao conectar");
    // The stamp puts the day first and the file name the year: 9 March 2026 gives 09-03-2026 and
    // 20260309.
    EXPECT_EQ(readAll(folder + "/20260309.log"), QByteArray("09-03-2026 07:05:03 : Erro ao conectar\r\n"));
}

TEST_F(DayLogTest, SeveralLinesOfOneEventAreEachStampedAfterWhatWasThere)
{
    WriteLog("antes");
    WriteLogLines({"TotalItem =>25,90", "TotaProdutos =>25,90"});
    // An empty list adds nothing, not even a stamp; the exact comparison below would show it.
    WriteLogLines({});
    EXPECT_EQ(readAll(folder + "/20260309.log"),
              QByteArray("09-03-2026 07:05:03 : antes\r\n09-03-2026 07:05:03 : TotalItem =>25,90\r\n"
                         "09-03-2026 07:05:03 : TotaProdutos =>25,90\r\n"));
}

TEST_F(DayLogTest, MissingFolderIsCreatedWithParents)
{
    QDir(folder).removeRecursively();
    WriteLog("a");
    EXPECT_TRUE(QFile::exists(folder + "/20260309.log"));
}

TEST_F(DayLogTest, EmbeddedCarriageReturnStaysInsideTheLine)
{
    WriteLog("Open Query demorou (12 ms \rSELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(readAll(folder + "/20260309.log"),
              QByteArray("09-03-2026 07:05:03 : Open Query demorou (12 ms \rSELECT 1 FROM RDB$DATABASE\r\n"));
}

TEST_F(DayLogTest, LinesEitherSideOfMidnightGoToTheirOwnFiles)
{
    // One second apart, yet the second line must open a new file.
    clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    WriteLog("antes");
    clock = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0));
    WriteLog("depois");
    EXPECT_EQ(readAll(folder + "/20261231.log"), QByteArray("31-12-2026 23:59:59 : antes\r\n"));
    EXPECT_EQ(readAll(folder + "/20270101.log"), QByteArray("01-01-2027 00:00:00 : depois\r\n"));
}

TEST_F(DayLogTest, UnwritableFolderDropsTheLineSilently)
{
    const QString blocker = TestEnv::newDir("blocker") + "/file";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SetDayLogFolder(blocker + "/Log"); // a folder below a plain file cannot exist
    WriteLog("lost");
    EXPECT_FALSE(QFile::exists(blocker + "/Log"));
}

TEST(WriteFileLine, AppendsWithoutStampAndDoesNotCreateFolders)
{
    const QString dir = TestEnv::newDir("fileline");
    WriteFileLine(dir + "/import.log", "linha 1");
    WriteFileLine(dir + "/import.log", "linha 2");
    EXPECT_EQ(readAll(dir + "/import.log"), QByteArray("linha 1\r\nlinha 2\r\n"));
    // Unlike WriteLog(), a missing folder is not created and the line is dropped.
    WriteFileLine(dir + "/none/import.log", "x");
    EXPECT_FALSE(QFile::exists(dir + "/none"));
}
