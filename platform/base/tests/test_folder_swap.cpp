// A swap of files into a folder cut short by the death of its process at each point,
// and the next start taking it up: what stands is the new set or the old one, whole,
// with no staged file or journal left behind; a swap whose process still runs is left
// alone.
#include "platform/base/FolderSwap.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kFiles = 6;

using Tree = QMap<QString, QByteArray>;

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The installed files, a file of the shop's beside them, and the new version staged:
// a new library in a new folder and every file replaced (the last one is new).
struct Installation {
    QString folder;
    Tree before, after;

    explicit Installation(const QString& hint) : folder(TestEnv::newDir(hint))
    {
        FolderSwap swap(folder);
        write(folder + QStringLiteral("/loja.ini"), "da loja");
        before.insert(QStringLiteral("loja.ini"), "da loja");
        after = before;
        after.insert(QStringLiteral("lib/x.so"), "x novo");
        write(swap.stagedPath(QStringLiteral("lib/x.so")), "x novo");
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
            if (i < kFiles - 1) {
                write(folder + QLatin1Char('/') + name, "velho " + name.toUtf8());
                before.insert(name, "velho " + name.toUtf8());
            }
            write(swap.stagedPath(name), "novo " + name.toUtf8());
            after.insert(name, "novo " + name.toUtf8());
        }
    }

    QProcess* swapper(int after, const char* how, QProcess* p)
    {
        p->start(QStringLiteral(TIVRA_FOLDER_SWAP_HELPER),
                 {folder, QString::number(kFiles), QString::number(after), QLatin1String(how)});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
};

TEST(FolderSwap, ProcessKilledAtEachPointOfTheSwapIsFinishedByTheNextStart)
{
    // 0: killed before its journal (staging only); 1 .. all: killed with that many in place.
    for (int after = 0; after <= kFiles + 1; ++after) {
        Installation i(QStringLiteral("swap-killed"));
        QProcess p;
        i.swapper(after, "kill", &p);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << after;

        const FolderSwap::RecoveryReport r = FolderSwap::FinishInterrupted(i.folder);
        if (after == 0) {
            EXPECT_EQ(r.what, FolderSwap::Recovery::StagingDiscarded);
            EXPECT_EQ(ReadFileTree(i.folder), i.before);
            EXPECT_FALSE(QFileInfo::exists(i.folder + QStringLiteral("/lib")));
        } else {
            EXPECT_EQ(r.what, FolderSwap::Recovery::Finished) << after << ' ' << r.error.toStdString();
            EXPECT_EQ(r.files, kFiles + 1);
            EXPECT_EQ(ReadFileTree(i.folder), i.after) << after;
        }
        EXPECT_FALSE(QFileInfo::exists(i.folder + QLatin1Char('/') + QLatin1String(FolderSwap::kSwapFolder))) << after;
        EXPECT_EQ(FolderSwap::FinishInterrupted(i.folder).what, FolderSwap::Recovery::Nothing);
    }
}

TEST(FolderSwap, SwapWhoseProcessStillRunsIsLeftAloneUntilItEnds)
{
    Installation i(QStringLiteral("swap-running"));
    QProcess p;
    i.swapper(3, "pause", &p);
    ASSERT_TRUE(p.waitForReadyRead(30000));
    ASSERT_EQ(p.readAllStandardOutput(), QByteArray("paused\n"));
    const Tree halfway = ReadFileTree(i.folder);
    EXPECT_EQ(FolderSwap::FinishInterrupted(i.folder).what, FolderSwap::Recovery::Busy);
    EXPECT_EQ(ReadFileTree(i.folder), halfway);

    p.kill();
    p.waitForFinished(10000);
    EXPECT_EQ(FolderSwap::FinishInterrupted(i.folder).what, FolderSwap::Recovery::Finished);
    EXPECT_EQ(ReadFileTree(i.folder), i.after);
}

// A file that cannot take its place (a folder stands there) undoes the whole swap.
TEST(FolderSwap, FileThatCannotTakeItsPlaceUndoesTheSwapAndTheFoldersItMade)
{
    Installation i(QStringLiteral("swap-undo"));
    QDir().mkpath(i.folder + QStringLiteral("/f005/ocupado"));
    FolderSwap swap(i.folder);
    ASSERT_TRUE(swap.lock());
    FolderSwap::Plan plan;
    plan.folders << QStringLiteral("lib");
    plan.files << QStringLiteral("lib/x.so");
    for (int n = 0; n < kFiles; ++n)
        plan.files << QStringLiteral("f%1").arg(n, 3, 10, QLatin1Char('0'));
    QString failed, error;
    EXPECT_FALSE(swap.swap(plan, &failed, &error));
    EXPECT_EQ(failed, QStringLiteral("f005"));
    EXPECT_EQ(error, QStringLiteral("uma pasta ocupa o lugar do arquivo"));
    EXPECT_EQ(ReadFileTree(i.folder), i.before);
    EXPECT_FALSE(QFileInfo::exists(i.folder + QStringLiteral("/lib")));
}

} // namespace
