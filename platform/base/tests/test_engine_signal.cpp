// A stop signal (SIGTERM) to a program holding an embedded attachment: the client
// library stops its engine and would leave the program running without a database;
// with QuitApplicationOnEngineSignal the program's event loop ends as well.
#include "platform/testsupport/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(EngineSignal, AStopSignalEndsTheProgramOnceTheEngineHasStopped)
{
    const QString db = TestEnv::createDatabase(QStringLiteral("signal"));
    QProcess p;
    p.start(QStringLiteral(TIVRA_ENGINE_SIGNAL_HELPER), {db, QStringLiteral("quit")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("attached") && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("attached")) << p.readAllStandardError().toStdString();

    p.terminate();
    const bool ended = p.waitForFinished(30000);
    if (!ended)
        p.kill();
    ASSERT_TRUE(ended) << "the program went on after the stop signal";
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains("ended")) << out.toStdString();
}
