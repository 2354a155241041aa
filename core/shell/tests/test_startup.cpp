// Start-up pieces: one copy per program folder, and ending stray processes by name.
#include "core/base/MessageRecorder.h"
#include "core/shell/KillProcess.h"
#include "core/shell/SingleInstanceLock.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <memory>

// The first lock sits behind a pointer so the test can end it midway. CheckSingleInstance reports
// a refusal in a message box, while acquired() alone is the plain answer used for the later locks.
TEST(SingleInstance, ASecondCopyIsToldAndRefusedUntilTheFirstEnds)
{
    MessageRecorder boxes;
    const QString folder = TestEnv::newDir("instance");
    auto first = std::make_unique<SingleInstanceLock>("Tivra", folder);
    EXPECT_TRUE(CheckSingleInstance(*first));
    EXPECT_TRUE(boxes.isEmpty());

    SingleInstanceLock second("Tivra", folder);
    EXPECT_FALSE(CheckSingleInstance(second));
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, "O Tivra já está em execução!!! ");
    EXPECT_EQ(boxes.last().caption, "Tivra");
    EXPECT_EQ(boxes.last().kind, mkInformation);

    SingleInstanceLock otherFolder("Tivra", TestEnv::newDir("other"));
    EXPECT_TRUE(otherFolder.acquired()) << "another program folder is another installation";

    // The refused second lock is still alive here, so the third succeeds only if a refused lock
    // holds nothing.
    first.reset();
    SingleInstanceLock third("Tivra", folder);
    EXPECT_TRUE(third.acquired());
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver)
{
    const QString folder = TestEnv::newDir("stale");
    QFile stale(folder + "/Tivra.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The pid of no living process, on this machine.
    stale.write("999999999\nTivra\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing flushes the buffered text, so the lock finds all three lines: pid, name and host.
    stale.close();
    SingleInstanceLock lock("Tivra", folder);
    EXPECT_TRUE(lock.acquired());

    // A lock held on another machine sharing the folder is never taken over.
    const QString shared = TestEnv::newDir("shared");
    // Pid and name match the stale case above; only the host line differs, so the refusal must
    // come from it.
    QFile remote(shared + "/Tivra.lock");
    ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
    remote.write("999999999\nTivra\nanother-host\n");
    remote.close();
    EXPECT_FALSE(SingleInstanceLock("Tivra", shared).acquired());
}

TEST(KillProcess, EndsTheProcessesOfThatExecutableNameOnly)
{
    // A copy under its own name keeps the kill away from other sleep processes on the machine.
    const QString probe = TestEnv::newDir("kill") + "/tivra-kill-probe";
    ASSERT_TRUE(QFile::copy("/bin/sleep", probe));
    QFile::setPermissions(probe, QFile::permissions(probe) | QFile::ExeOwner);
    QProcess p;
    p.start(probe, {"30"});
    ASSERT_TRUE(p.waitForStarted());

    // The probe's name is a prefix of this one, so loose matching would end it here.
    EXPECT_FALSE(KillProcess("tivra-kill-probe-not"));
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_TRUE(KillProcess("TIVRA-KILL-PROBE")) << "names compare ignoring case";
    // Five seconds is well short of the probe's 30, so finishing in time means it was ended, not
    // that it ran out.
    EXPECT_TRUE(p.waitForFinished(5000));
    EXPECT_FALSE(KillProcess("tivra-kill-probe")) << "nothing left to end";
}
