// The copy over the program folder: everything in place or nothing changed, also
// when the disk fills up halfway.
#include "updater/StagedCopy.h"
#include "updater/tests/UpdaterFixture.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Makes the parent folders first, so a test builds a whole tree just by naming its files.
// WriteOnly truncates, so writing a path again replaces what it held.
void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

TEST(StagedCopy, ListsFoldersBeforeTheirContentsAndReplacesEveryFile)
{
    const QString dir = TestEnv::newDir(QStringLiteral("copy"));
    write(dir + QStringLiteral("/novo/b.txt"), "b novo");
    write(dir + QStringLiteral("/novo/lib/c.so"), "c novo");
    write(dir + QStringLiteral("/programa/b.txt"), "b velho");
    write(dir + QStringLiteral("/programa/loja.ini"), "da loja");
    StagedCopy copy(dir + QStringLiteral("/novo"), dir + QStringLiteral("/programa"));
    // Paths are made relative to the test folder and folders get a trailing slash, so one list
    // shows both order and kind. programa/lib/ has to come before programa/lib/c.so, because the
    // file needs its folder. loja.ini is absent: only what stands in novo becomes an entry.
    QStringList order;
    for (const auto& e : copy.entries())
        order << QDir(dir).relativeFilePath(e.target) + (e.folder ? QStringLiteral("/") : QString());
    EXPECT_EQ(order, (QStringList{QStringLiteral("programa/b.txt"), QStringLiteral("programa/lib/"),
                                  QStringLiteral("programa/lib/c.so")}));
    StagedCopy::Entry failed;
    QString error;
    ASSERT_TRUE(copy.run({}, &failed, &error)) << error.toStdString();
    // The whole tree is compared, so a staging or backup file left behind would fail here as well
    // as a wrong content.
    EXPECT_EQ(ReadTree(dir + QStringLiteral("/programa")),
              (QMap<QString, QByteArray>{{QStringLiteral("b.txt"), "b novo"},
                                         {QStringLiteral("lib/c.so"), "c novo"},
                                         {QStringLiteral("loja.ini"), "da loja"}}));
}

TEST(StagedCopy, FullDiskWhileStagingLeavesTheProgramFolderAsItWas)
{
    const QString dir = TestEnv::newDir(QStringLiteral("copy-full"));
    write(dir + QStringLiteral("/novo/a.txt"), "pequeno");
    // 2 MiB is twice the limit set below, while a.txt with its 7 bytes fits, so it is the library
    // that fails.
    write(dir + QStringLiteral("/novo/lib/grande.so"), QByteArray(2 * 1024 * 1024, 'x'));
    write(dir + QStringLiteral("/programa/a.txt"), "antigo");
    const auto before = ReadTree(dir + QStringLiteral("/programa"));

    // A file size limit plays the full disk: writes past it fail with EFBIG.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process. Ignored, the write returns an error that the
    // copy can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Starting from the saved values leaves the hard limit alone. Only the soft one drops, and a
    // process may raise that again without privileges.
    rlimit small = saved;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    StagedCopy copy(dir + QStringLiteral("/novo"), dir + QStringLiteral("/programa"));
    StagedCopy::Entry failed;
    QString error;
    const bool ok = copy.run({}, &failed, &error);
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the first expectation and before any later test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    EXPECT_EQ(failed.target, dir + QStringLiteral("/programa/lib/grande.so"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadTree(dir + QStringLiteral("/programa")), before);
    // ReadTree has a key for lib/c.so but none for lib itself, as the first test shows. An empty
    // folder left behind would not appear in the map and is looked for separately.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/programa/lib")));
}

// The shop's own files beside the programs keep whatever names they have, through a
// copy that succeeds and one that fails halfway (a folder where a file goes).
TEST(StagedCopy, FilesBesideTheTargetsAreNeverTakenForItsOwn)
{
    const QString dir = TestEnv::newDir(QStringLiteral("copy-beside"));
    write(dir + QStringLiteral("/novo/Tivra"), "programa novo");
    write(dir + QStringLiteral("/novo/lib/c.so"), "c novo");
    write(dir + QStringLiteral("/programa/Tivra"), "programa velho");
    write(dir + QStringLiteral("/programa/lib/c.so"), "c velho");
    // Each file holds its own name, so two of them swapped or overwritten would show up, not only
    // a missing one.
    for (const char* name : {"Tivra.new", "Tivra.old", "Tivra.tivranew", "Tivra.tivraold", "lib/c.so.new", "lib/c.so.old",
                             "lib/c.so.bak"})
        write(dir + QStringLiteral("/programa/") + QLatin1String(name), QByteArray("da loja: ") + name);
    const auto before = ReadTree(dir + QStringLiteral("/programa"));

    StagedCopy::Entry failed;
    QString error;
    ASSERT_TRUE(StagedCopy(dir + QStringLiteral("/novo"), dir + QStringLiteral("/programa")).run({}, &failed, &error))
        << error.toStdString();
    auto expected = before;
    expected[QStringLiteral("Tivra")] = "programa novo";
    expected[QStringLiteral("lib/c.so")] = "c novo";
    EXPECT_EQ(ReadTree(dir + QStringLiteral("/programa")), expected);

    // Tivra could be replaced, but z/dado is a file in novo2 and a folder in programa, so the run
    // as a whole must fail.
    write(dir + QStringLiteral("/novo2/Tivra"), "programa mais novo");
    write(dir + QStringLiteral("/novo2/z/dado"), "arquivo");
    QDir().mkpath(dir + QStringLiteral("/programa/z/dado"));
    EXPECT_FALSE(StagedCopy(dir + QStringLiteral("/novo2"), dir + QStringLiteral("/programa")).run({}, &failed, &error));
    EXPECT_EQ(failed.target, dir + QStringLiteral("/programa/z/dado"));
    EXPECT_EQ(error, QStringLiteral("uma pasta ocupa o lugar do arquivo"));
    // Tivra still holds "programa novo" from the first run, not "programa mais novo": the failed
    // run changed nothing that stays.
    EXPECT_EQ(ReadTree(dir + QStringLiteral("/programa")), expected);
}

} // namespace
