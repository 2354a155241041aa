// The engine's lock folder of a program folder, with real programs killed in it: each
// folder has its own, what killed programs leave there is cleared by the next start
// once nobody uses the folder, and an engine that a program killed inside its
// user-mapping lock left stuck is reported within the time given, instead of being
// waited for ever, as is a stop signal while the check waits.
#include "platform/testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

class EngineLockFolder : public ::testing::Test
{
protected:
    // A program of the shop folder `home`, which makes its own Firebird root there.
    std::unique_ptr<QProcess> start(const QString& home, const QString& mode, const QString& argument)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FIREBIRD"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        env.insert(QStringLiteral("TIVRA_HOME"), home);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(TIVRA_ENGINE_START_HELPER), {mode, argument});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Output until `line` shows (or the program ends, or the time runs out).
    static QString waitFor(QProcess& p, const QString& line, int ms = 60000)
    {
        QString out;
        QDeadlineTimer deadline(ms);
        while (!out.split(QLatin1Char('\n')).contains(line) && !deadline.hasExpired()) {
            if (!p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) && p.state() != QProcess::Running)
                break;
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out;
    }

    static void kill(QProcess& p)
    {
        p.kill();
        p.waitForFinished(10000);
    }

    // A check run to its end: its output.
    QString check(const QString& home, int seconds)
    {
        auto p = start(home, QStringLiteral("check"), QString::number(seconds));
        EXPECT_TRUE(p->waitForFinished((seconds + 30) * 1000)) << "the check went on past its time";
        return QString::fromUtf8(p->readAllStandardOutput()) + QString::fromUtf8(p->readAllStandardError());
    }

    static QStringList engineFiles(const QString& home)
    {
        QStringList files = QDir(home + QStringLiteral("/firebird/lock")).entryList(QDir::Files);
        files.removeAll(QStringLiteral("tivra-programs.lock"));
        return files;
    }
};

TEST_F(EngineLockFolder, EachFolderHasItsOwnAndWhatKilledProgramsLeftIsClearedOnceNobodyUsesIt)
{
    const QString shop = TestEnv::newDir(QStringLiteral("shop"));
    const QString other = TestEnv::newDir(QStringLiteral("other-shop"));
    auto running = start(shop, QStringLiteral("hold"), shop + QStringLiteral("/loja.fdb"));
    ASSERT_TRUE(waitFor(*running, QStringLiteral("held")).contains(QStringLiteral("held")));
    const QStringList inUse = engineFiles(shop);
    EXPECT_TRUE(inUse.contains(QStringLiteral("fb_user_mapping"))) << inUse.join(' ').toStdString();

    // Another program of the shop and a program of another shop: neither clears what a
    // live program uses, and the other one's engine files are its own.
    EXPECT_EQ(check(shop, 20), QStringLiteral("cleared 0\nchecking\nanswered\n"));
    EXPECT_EQ(check(other, 20), QStringLiteral("cleared 0\nchecking\nanswered\n"));
    EXPECT_EQ(engineFiles(shop), inUse);
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/firebird/lock/fb_init")));

    // A process that is no program of the shop but maps one of its files keeps them too.
    kill(*running);
    ASSERT_FALSE(engineFiles(shop).isEmpty());
    auto mapping = start(shop, QStringLiteral("lock"), shop + QStringLiteral("/firebird/lock/fb_user_mapping"));
    ASSERT_TRUE(waitFor(*mapping, QStringLiteral("locked")).contains(QStringLiteral("locked")));
    EXPECT_TRUE(check(shop, 2).startsWith(QStringLiteral("cleared 0\n")));
    kill(*mapping);

    const QString after = check(shop, 20);
    const QRegularExpressionMatch cleared = QRegularExpression(QStringLiteral("^cleared (\\d+)\n")).match(after);
    ASSERT_TRUE(cleared.hasMatch()) << after.toStdString();
    EXPECT_GT(cleared.captured(1).toInt(), 0);
    EXPECT_TRUE(after.endsWith(QStringLiteral("checking\nanswered\n"))) << after.toStdString();
}

TEST_F(EngineLockFolder, EngineLeftLockedByAKilledProgramIsReportedInsteadOfWaitedForEver)
{
    const QString shop = TestEnv::newDir(QStringLiteral("stuck"));
    auto running = start(shop, QStringLiteral("hold"), shop + QStringLiteral("/loja.fdb"));
    ASSERT_TRUE(waitFor(*running, QStringLiteral("held")).contains(QStringLiteral("held")));
    auto killed = start(shop, QStringLiteral("lock"), shop + QStringLiteral("/firebird/lock/fb_user_mapping"));
    ASSERT_TRUE(waitFor(*killed, QStringLiteral("locked")).contains(QStringLiteral("locked")));
    kill(*killed);

    EXPECT_EQ(check(shop, 2), QStringLiteral("cleared 0\nchecking\nno answer\n"));

    // A stop signal ends the wait at once: by the signal itself while the engine has
    // not taken it over yet, or by the check noticing the engine's stop.
    auto waiting = start(shop, QStringLiteral("check"), QStringLiteral("120"));
    ASSERT_TRUE(waitFor(*waiting, QStringLiteral("checking")).contains(QStringLiteral("checking")));
    QDeadlineTimer patience(30000);
    waiting->terminate();
    ASSERT_TRUE(waiting->waitForFinished(30000)) << "the stop signal did not end the program";
    EXPECT_FALSE(patience.hasExpired());
    const QByteArray rest = waiting->readAllStandardOutput();
    EXPECT_TRUE(waiting->exitStatus() == QProcess::CrashExit ? rest.isEmpty() : rest == "stopped\n") << rest.constData();

    // Once the last program of the shop has ended, the next one starts afresh.
    kill(*running);
    const QString after = check(shop, 20);
    EXPECT_TRUE(after.endsWith(QStringLiteral("checking\nanswered\n"))) << after.toStdString();
    EXPECT_FALSE(after.startsWith(QStringLiteral("cleared 0\n"))) << after.toStdString();
}

} // namespace
