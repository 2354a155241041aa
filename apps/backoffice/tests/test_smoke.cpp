// Each program starts offscreen, shows its main window and quits cleanly.
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The exit code means something only when the status is NormalExit, so both are kept for the
// caller to check.
struct Started {
    int exitCode;
    QProcess::ExitStatus status;
    QString out;
};

// Runs one program to its end against the given working folder and waits at most 60 s for it.
Started runProgram(const QString& name, const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A value above 0 makes the program print its ready line and quit by itself; without it the
    // window would stay open until the wait ran out.
    env.insert("TIVRA_AUTOQUIT_MS", "300");
    env.insert("TIVRA_HOME", home);
    // An engine root or lock folder set in the shell that runs the tests would otherwise be
    // inherited by the program.
    env.remove("FIREBIRD");
    env.remove("FIREBIRD_LOCK");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIVRA_BIN_DIR) + "/" + name, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(ProgramsSmoke, EachProgramComesUpAndQuitsCleanly)
{
    const QString home = TestEnv::newDir("smoke");
    const struct {
        const char* program;
        QStringList args;
        const char* title;
    } cases[] = {
        {"Tivra", {}, ".:: Tivra ::."},
        {"TivraPdv", {"1", "/tmp/none.fdb"}, "TivraPdv"},
        {"TivraUpdate",
         {"-updserver", "127.0.0.1", "-updport", "1", "-softcode", "TIVRA", "-sdoc", "1", "-curver", "1.0.0.0", "-path",
          home, "-runexe", "0"},
         "Atualizador de versão"},
    };
    // The programs run one after another in the same folder, so the later ones start in what the
    // earlier ones left there.
    for (const auto& c : cases) {
        const Started s = runProgram(c.program, c.args, home);
        EXPECT_EQ(s.status, QProcess::NormalExit) << c.program;
        EXPECT_EQ(s.exitCode, 0) << c.program;
        // Exit code 0 alone proves little, as Tivra also returns 0 when its single-instance check
        // turns it away; the line "ready: .:: Tivra ::." is printed only from inside the running
        // loop.
        EXPECT_TRUE(s.out.contains(QStringLiteral("ready: ") + c.title)) << c.program << ": " << s.out.toStdString();
    }
}

TEST(ProgramsSmoke, InitPreparesAWorkingFolderOnceAndKeepsItAfterwards)
{
    // The subfolder is left for TivraInit to create.
    const QString folder = TestEnv::newDir("shop") + "/TivraShop";
    QProcess p;
    p.start(QStringLiteral(TIVRA_BIN_DIR) + "/TivraInit", {folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/Tivra.fdb"));
    QFile ini(folder + "/Zafiranta.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    ini.close();
    EXPECT_TRUE(text.contains("Database=" + QFile::encodeName(folder) + "/Tivra.fdb"));
    EXPECT_FALSE(text.contains("SYSDBA")); // credentials are stored scrambled
    // The switches keep the defaults of the configuration: the backup is offered when
    // the program closes.
    EXPECT_TRUE(text.contains("BACKUP=YES")) << text.constData();
    EXPECT_FALSE(text.contains("BACKUP=NO"));

    // Taken before the second run, so that an equal time afterwards shows the database was left
    // alone.
    const QDateTime before = QFileInfo(folder + "/Tivra.fdb").lastModified();
    p.start(QStringLiteral(TIVRA_BIN_DIR) + "/TivraInit", {folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // A "created" line is printed for each file made, so no output means neither was made again.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_EQ(QFileInfo(folder + "/Tivra.fdb").lastModified(), before);
}
