/*
 * Exercises the file helpers on real files: clearing a folder, copying by pattern, writing a key
 * of the ini file, and starting programs or opening documents. The folder tests build their files
 * under test directories and compare listings and contents afterwards. The ini and program tests
 * work in the program folder itself, so they remove what they put there. Documents go to a fake
 * opener, while the program test really starts a script.
 */
#include "core/system/FileHelpers.h"

#include "platform/base/ProgramDir.h"
#include "platform/testsupport/FakeDesktopOpener.h"
#include "platform/testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders too, so a test can name "src/a.zip" directly. A failed ASSERT leaves
// only this helper; the calling test is marked failed but goes on.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Names of files and folders alike, sorted, so that they can be compared with a fixed list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ClearFolderFiles, DeletesTheWorkFilesInAnyLetterCaseAndNothingElse)
{
    const QString dir = TestEnv::newDir(QStringLiteral("clear"));
    // Two names must survive for their endings: "c.doc" is no work file, and "g.xml.bak" has
    // ".xml" only in the middle. "sub/h.xml" would match but lies one level down, which the
    // clearing must not enter.
    for (const char* name : {"a.XML", "b.Pdf", "c.doc", "d.txt", "e.Zip", "f.FBK", "g.xml.bak", "sub/h.xml"})
        writeFile(dir + QLatin1Char('/') + QLatin1String(name));
    // A folder whose name looks like a work file; it must stay.
    QDir(dir).mkdir(QStringLiteral("pasta.zip"));
    EXPECT_TRUE(ClearFolderFiles(dir));
    EXPECT_EQ(entries(dir), QStringList({QStringLiteral("c.doc"), QStringLiteral("g.xml.bak"),
                                         QStringLiteral("pasta.zip"), QStringLiteral("sub")}));
    EXPECT_EQ(entries(dir + QStringLiteral("/sub")), QStringList{QStringLiteral("h.xml")});
}

TEST(ClearFolderFiles, MissingFolderIsNothingToDoButAFileIsNoFolder)
{
    const QString dir = TestEnv::newDir(QStringLiteral("clear-missing"));
    EXPECT_TRUE(ClearFolderFiles(dir + QStringLiteral("/nao-existe")));
    writeFile(dir + QStringLiteral("/arquivo.xml"));
    // The path exists but is a file: the answer is false and the file itself is kept, although its
    // extension is one that clearing deletes.
    EXPECT_FALSE(ClearFolderFiles(dir + QStringLiteral("/arquivo.xml")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/arquivo.xml")));
}

TEST(CopyFilesShell, CopiesMatchingFilesOnly)
{
    const QString dir = TestEnv::newDir(QStringLiteral("copy"));
    writeFile(dir + QStringLiteral("/src/a.zip"), "A");
    writeFile(dir + QStringLiteral("/src/b.zip"), "B");
    writeFile(dir + QStringLiteral("/src/c.txt"), "C");
    QDir(dir).mkpath(QStringLiteral("src/d.zip")); // a folder is not copied
    QDir(dir).mkpath(QStringLiteral("dest"));
    // An older file of the same name, so the content check below shows that a copy replaces it.
    writeFile(dir + QStringLiteral("/dest/a.zip"), "old");

    EXPECT_TRUE(CopyFilesShell(dir + QStringLiteral("/src/*.zip"), dir + QStringLiteral("/dest")));
    EXPECT_EQ(entries(dir + QStringLiteral("/dest")), QStringList({QStringLiteral("a.zip"), QStringLiteral("b.zip")}));
    EXPECT_EQ(readFile(dir + QStringLiteral("/dest/a.zip")), QByteArray("A"));
}

TEST(CopyFilesShell, DestinationForms)
{
    const QString dir = TestEnv::newDir(QStringLiteral("copy-forms"));
    writeFile(dir + QStringLiteral("/src/loja.zip"), "Z");
    writeFile(dir + QStringLiteral("/src/loja2.zip"), "Y");
    // Each row is a source, a destination, the expected answer and a file that must exist
    // afterwards; an empty last column skips that check.
    const struct {
        const char* name;
        const char* source;
        const char* destination;
        bool ok;
        const char* expectFile;
    } cases[] = {
        {"one_file_to_a_new_name_in_a_new_folder", "src/loja.zip", "out1/copia.zip", true, "out1/copia.zip"},
        {"one_file_to_a_new_name_in_existing_folder", "src/loja.zip", "src/copia.zip", true, "src/copia.zip"},
        {"trailing_slash_creates_the_folder", "src/loja.zip", "out2/", true, "out2/loja.zip"},
        {"several_files_create_the_folder", "src/loja*.zip", "out3", true, "out3/loja2.zip"},
        {"no_file_matches", "src/*.fbk", "out4/", false, ""},
        {"missing_source", "src/nada.zip", "out5/", false, ""},
        {"folder_source", "src", "out6/", false, ""},
    };
    // The rows share one folder and run in order. The second leaves "copia.zip" in "src", which
    // the later pattern "loja*.zip" does not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyFilesShell(dir + QLatin1Char('/') + QLatin1String(c.source),
                                 dir + QLatin1Char('/') + QLatin1String(c.destination)),
                  c.ok);
        if (*c.expectFile) {
            EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + QLatin1String(c.expectFile)));
        }
    }
    // No partial file may remain beside the finished copy.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/src/copia.zip.part")));
}

// The ini file has a fixed place in the program folder, shared by these tests, so it is removed
// both before and after each one; a file left by one test would change the result of the next.
class PosIniTest : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(path()); }
    void TearDown() override { QFile::remove(path()); }
    static QString path() { return ProgramFile(QStringLiteral("Pelvan.ini")); }
};

TEST_F(PosIniTest, WithoutTheFileNothingIsCreated)
{
    // The order of the arguments is section, value, key. An empty answer means that nothing was
    // written.
    EXPECT_EQ(WritePosIniValue(QStringLiteral("SETTING"), QStringLiteral("S"), QStringLiteral("SEARCH")), QString());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PosIniTest, WithoutTheSectionTheFileStaysAsItWas)
{
    // The key exists here, but under another section; it must not be taken for the one asked for.
    const QByteArray before = "[OUTRA]\r\nSEARCH=N\r\n";
    writeFile(path(), before);
    EXPECT_EQ(WritePosIniValue(QStringLiteral("SETTING"), QStringLiteral("S"), QStringLiteral("SEARCH")), QString());
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(PosIniTest, WritesTheKeyAndAnswersWhatTheFileHolds)
{
    // The section is in small letters while the calls ask for "SETTING", so its name has to be
    // found in any letter case.
    writeFile(path(), "[setting]\r\nSEARCH=N\r\nOUTRA=1\r\n[FIM]\r\nX=2\r\n");
    EXPECT_EQ(WritePosIniValue(QStringLiteral("SETTING"), QStringLiteral("S"), QStringLiteral("SEARCH")),
              QStringLiteral("S"));
    // PATHBACKUP is not in the file yet: the first call replaced a value, this one has to add a
    // key.
    EXPECT_EQ(WritePosIniValue(QStringLiteral("SETTING"), QStringLiteral("/home/loja/backup"),
                               QStringLiteral("PATHBACKUP")),
              QStringLiteral("/home/loja/backup"));
    const QByteArray after = readFile(path());
    EXPECT_TRUE(after.contains("SEARCH=S")) << after.constData();
    // The neighbouring key and the section that follows must survive both writes.
    EXPECT_TRUE(after.contains("OUTRA=1"));
    EXPECT_TRUE(after.contains("X=2"));
    EXPECT_FALSE(after.contains("SEARCH=N"));
}

TEST(ExecuteFile, ExeNameStartsTheProgramOfTheProgramFolder)
{
    const QString mark = TestEnv::newDir(QStringLiteral("exec")) + QStringLiteral("/started");
    const QString script = ProgramFile(QStringLiteral("Marcador"));
    // The script has no extension, though the call below asks for "Marcador.exe": the ".exe" has
    // to be dropped to find it. Its only effect is to create the mark file.
    writeFile(script, "#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\n");
    // Without the execute permission the system would refuse to start it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ExecuteFile(QStringLiteral("Marcador.exe"));
    // The call does not report when the script has done its work, so the mark is polled every 20
    // ms for at most five seconds.
    QDeadlineTimer deadline(5000);
    while (!QFile::exists(mark) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(mark));
    QFile::remove(script);
}

TEST(ExecuteFile, aDocumentGoesToTheDesktopsOpenerAndSaysWhetherOneStarted)
{
    const QString sheet = TestEnv::newDir(QStringLiteral("exec-doc")) + QStringLiteral("/Inventário 1.xlsx");
    writeFile(sheet);
    {
        // The fake stands in only while it lives; the block ends it before the next one takes its
        // place.
        FakeDesktopOpener opener;
        EXPECT_TRUE(ExecuteFile(sheet));
        EXPECT_EQ(opener.opened(), QStringList{sheet}) << "the whole path, blanks and accents included, as one argument";
    }
    {
        FakeDesktopOpener none(false);
        EXPECT_FALSE(ExecuteFile(sheet)) << "no opener on this desktop";
    }
    // A name of blanks only starts nothing and answers false.
    EXPECT_FALSE(ExecuteFile(QStringLiteral("  ")));
}

} // namespace
