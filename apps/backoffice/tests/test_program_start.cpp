// What the programs do first when they start, tried on real processes killed as a
// shop's can be: an update killed while it stages or swaps a new version is
// undone or finished by the next program to start, which says so in its day log; a
// program that finds the engine left stuck by a killed program ends with a day-log
// line within the time given instead of waiting for ever.
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Tree = QMap<QString, QByteArray>;

constexpr int kFiles = 5000;

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QProcessEnvironment programEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIVRA_AUTOQUIT_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("TIVRA_HOME"), home);
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    return env;
}

QString dayLog(const QString& home)
{
    QFile f(home + QStringLiteral("/Log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// What a program folder holds of its own, beyond the programs' files.
const QStringList kProgramsOwn{QStringLiteral("Log/"), QStringLiteral("firebird/")};

struct Interrupted {
    const char* program;
    QStringList args;
    bool killedWhileSwapping; // else while staging
    const char* logged;
};

class ProgramStart : public ::testing::TestWithParam<Interrupted>
{
};

// The installed version (every file old, a file of the shop's beside them) and a
// package of kFiles + 1 files, one of them in a folder the installation lacks; the
// copy killed after a thousand files were staged, or a thousand swapped.
TEST_P(ProgramStart, UpdateKilledOnTheWayIsUndoneOrFinishedByTheNextProgramToStart)
{
    const Interrupted& c = GetParam();
    const QString base = TestEnv::newDir(QStringLiteral("killed-update"));
    const QString program = base + QStringLiteral("/programa");
    const QString package = base + QStringLiteral("/newVer");
    QDir().mkpath(program);
    QDir().mkpath(package + QStringLiteral("/plugins"));
    Tree before, after;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("lib%1.so").arg(i, 5, 10, QLatin1Char('0'));
        write(program + QLatin1Char('/') + name, "velho " + name.toUtf8());
        write(package + QLatin1Char('/') + name, "novo " + name.toUtf8());
        before.insert(name, "velho " + name.toUtf8());
        after.insert(name, "novo " + name.toUtf8());
    }
    write(package + QStringLiteral("/plugins/extra.so"), "novo extra");
    after.insert(QStringLiteral("plugins/extra.so"), "novo extra");
    write(program + QStringLiteral("/Etiquetas.txt"), "da loja");
    before.insert(QStringLiteral("Etiquetas.txt"), "da loja");
    after.insert(QStringLiteral("Etiquetas.txt"), "da loja");

    QProcess update;
    update.start(QStringLiteral(TIVRA_STAGED_COPY_HELPER), {package, program});
    ASSERT_TRUE(update.waitForStarted(10000));
    const QByteArray wanted = c.killedWhileSwapping ? QByteArray("swapped 1000\n") : QByteArray("staged 1000\n");
    QByteArray out;
    while (!out.contains(wanted) && update.waitForReadyRead(60000))
        out += update.readAllStandardOutput();
    ASSERT_TRUE(out.contains(wanted)) << update.readAllStandardError().toStdString();
    update.kill();
    ASSERT_TRUE(update.waitForFinished(10000));
    ASSERT_NE(ReadFileTree(program, kProgramsOwn), after) << "killed too late";

    QProcess p;
    p.setProcessEnvironment(programEnvironment(program));
    QStringList args = c.args;
    args.replaceInStrings(QStringLiteral("<folder>"), program);
    p.start(QStringLiteral(TIVRA_BIN_DIR "/") + QLatin1String(c.program), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << c.program;
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("ready: ")) << c.program;
    EXPECT_EQ(ReadFileTree(program, kProgramsOwn), c.killedWhileSwapping ? after : before);
    EXPECT_TRUE(dayLog(program).contains(QString::fromUtf8(c.logged).arg(program))) << dayLog(program).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramStart,
    ::testing::Values(
        Interrupted{"TivraPdv", {"1", "/tmp/none.fdb"}, true,
                    "Troca de versão interrompida concluída na pasta %1: 5001 arquivo(s)"},
        Interrupted{"Tivra", {}, true, "Troca de versão interrompida concluída na pasta %1: 5001 arquivo(s)"},
        Interrupted{"TivraUpdate",
                    {"-updserver", "127.0.0.1", "-updport", "1", "-softcode", "TIVRA", "-sdoc", "1", "-curver", "1.0.0.0",
                     "-path", "<folder>", "-runexe", "0"},
                    false,
                    "Troca de versão interrompida antes de começar na pasta %1: arquivos preparados removidos, versão "
                    "anterior mantida"}),
    [](const ::testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.program); });

// A program of the shop still runs, and another one was killed inside the engine's
// user-mapping lock: the point of sale that starts then ends within the time given,
// with its reason in the day log, and does not show its window.
TEST(ProgramStartEngine, EngineLeftStuckByAKilledProgramEndsTheStartWithinItsTime)
{
    const QString shop = TestEnv::newDir(QStringLiteral("stuck-shop"));
    const QProcessEnvironment env = programEnvironment(shop);
    QProcess running, killed;
    for (QProcess* p : {&running, &killed})
        p->setProcessEnvironment(env);
    running.start(QStringLiteral(TIVRA_ENGINE_START_HELPER), {QStringLiteral("hold"), shop + QStringLiteral("/loja.fdb")});
    ASSERT_TRUE(running.waitForReadyRead(60000));
    killed.start(QStringLiteral(TIVRA_ENGINE_START_HELPER),
                 {QStringLiteral("lock"), shop + QStringLiteral("/firebird/lock/fb_user_mapping")});
    ASSERT_TRUE(killed.waitForReadyRead(60000));
    ASSERT_EQ(killed.readAllStandardOutput(), QByteArray("locked\n"));
    killed.kill();
    killed.waitForFinished(10000);

    QProcess pos;
    QProcessEnvironment posEnv = env;
    posEnv.insert(QStringLiteral("TIVRA_ENGINE_WAIT_SECONDS"), QStringLiteral("2"));
    pos.setProcessEnvironment(posEnv);
    QDeadlineTimer patience(30000);
    pos.start(QStringLiteral(TIVRA_BIN_DIR "/TivraPdv"), {QStringLiteral("1"), QStringLiteral("/tmp/none.fdb")});
    const bool ended = pos.waitForFinished(30000);
    if (!ended)
        pos.kill();
    running.kill();
    running.waitForFinished(10000);
    ASSERT_TRUE(ended) << "the point of sale waited for the engine past its time";
    EXPECT_FALSE(patience.hasExpired());
    EXPECT_EQ(pos.exitCode(), 1);
    EXPECT_FALSE(pos.readAllStandardOutput().contains("ready:"));
    EXPECT_TRUE(dayLog(shop).contains(QStringLiteral("O banco de dados embutido não respondeu em 2 s (pasta de travas %1/firebird/lock): "
                                                     "programa encerrado")
                                          .arg(shop)))
        << dayLog(shop).toStdString();
}

} // namespace
