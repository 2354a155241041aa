// The updater's window: a start without switches, a run through the three pages on
// the worker thread, a failed run's closing words, the restart that closes the
// window, Cancel and the log viewer.
#include "updater/forms/TFrmUpdaterLog.h"
#include "updater/forms/TfrmMain.h"
#include "updater/UpdateRun.h"
#include "updater/tests/UpdaterFixture.h"

#include "core/base/MessageRecorder.h"
#include "platform/base/IniFile.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/ModalDriver.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The one document for which the test bed requires a version. The tests that need a failing run
// pass "desconhecido" instead, for which none is set.
const QString kDocument = QStringLiteral("11222333000181");

// The test bed with its service, the package and the settings file are made once for the suite;
// the installed program is laid out anew for each test. The tests drive a real window and worker,
// and only the program start is replaced by a recorder.
class UpdaterWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bed = new UpdaterTestbed(TestEnv::newDir(QStringLiteral("window")));
        // The package holds a new "Tivra" and an extra file, so a finished update shows both in a
        // replaced file and in an added one.
        const QString name = UpdateRun::PackageName(QStringLiteral("2.0.0.1"));
        bed->addPackage(name, {{"Tivra", "#!/bin/sh\necho nova\n", 0755}, {"leia-me.txt", "versão 2"}});
        bed->requireVersion(kDocument, 2, 0, 0, 1, bed->service().packageUrl(name));
        configPath = TestEnv::newDir(QStringLiteral("window-config")) + QStringLiteral("/TivraUpdater.ini");
        // The window takes its settings from a path, so the test bed's values are written out as a
        // settings file first.
        IniFile ini(configPath);
        const UpdaterConfig c = bed->config();
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("Usuario"), c.user);
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("Senha"), c.password);
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("CertificadosCA"), c.caFile);
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("ChavePublica"), c.publicKeyFile);
    }
    static void TearDownTestSuite()
    {
        delete bed;
        bed = nullptr;
    }

    void SetUp() override
    {
        // Without the removal, "leia-me.txt" from an earlier successful run would still be there
        // and the check for it could pass without an update.
        QDir(bed->programFolder()).removeRecursively();
        bed->install({{QStringLiteral("Tivra"), "#!/bin/sh\necho antiga\n"}});
    }

    // A complete and valid command line. The order matters to the malformed switch test, which
    // replaces the port by its index, 3.
    QStringList arguments(const QString& document, const QString& runexe) const
    {
        return {QStringLiteral("-updserver"), QStringLiteral("127.0.0.1"), QStringLiteral("-updport"),
                QString::number(bed->service().port()), QStringLiteral("-softcode"), QStringLiteral("TIVRA"),
                QStringLiteral("-sdoc"), document, QStringLiteral("-curver"), QStringLiteral("1.9.0.0"),
                QStringLiteral("-path"), bed->programFolder(), QStringLiteral("-exename"), QStringLiteral("Tivra"),
                QStringLiteral("-runexe"), runexe};
    }

    // Presses Next on the welcome page and waits for the worker's end.
    static void runToTheEnd(TfrmMain& window)
    {
        // workerFinished is queued to this thread and cannot run before loop.exec(). That makes
        // the button checks between the click and exec() dependable, however quickly the worker
        // ends.
        QEventLoop loop;
        QObject::connect(&window, &TfrmMain::updateFinished, &loop, &QEventLoop::quit);
        // Ends the wait after three minutes, so a hanging worker shows up as a failed
        // workerRunning() check and not as a test that never returns.
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        window.btnNext()->click();
        EXPECT_EQ(window.currentPage(), TfrmMain::UpdatePage);
        EXPECT_FALSE(window.btnNext()->isEnabled()) << "only Cancel while the worker runs";
        EXPECT_TRUE(window.btnCancel()->isEnabled());
        loop.exec();
        EXPECT_FALSE(window.workerRunning());
    }

    // Notes the program's path instead of starting it and reports success. It captures the
    // fixture, so it may only be used while the test lives.
    TfrmMain::StartProgram recorder()
    {
        return [this](const QString& program, const QString&) {
            started << program;
            return true;
        };
    }

    static UpdaterTestbed* bed;
    static QString configPath;
    QStringList started;
};

UpdaterTestbed* UpdaterWindow::bed = nullptr;
QString UpdaterWindow::configPath;

TEST_F(UpdaterWindow, StartWithoutSwitchesShowsOneBoxNamingEveryMissingSwitchAndKeepsItsLog)
{
    // The recorder must exist before the window, because the constructor itself shows the box of a
    // refused start.
    MessageRecorder boxes;
    // The lone argument is not a switch, so every required one is missing.
    TfrmMain window({QStringLiteral("Tivra")}, configPath, recorder());
    EXPECT_TRUE(window.startFailed());
    EXPECT_TRUE(started.isEmpty()) << "no program was named";
    // An assertion, since the checks below read last(), which needs a recorded box.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().kind, mkError);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Atualizador de versão")) << "the window's own caption";
    EXPECT_EQ(boxes.last().text, QStringLiteral("Não foi possível iniciar o atualizador:\r"
                                                "- Servidor de atualização não informado (-updserver)\r"
                                                "- Porta do servidor de atualização não informada (-updport)\r"
                                                "- Código do software não informado (-softcode)\r"
                                                "- CNPj / Documento não informado (-sdoc)\r"
                                                "- Versão atual do executável não informada (-curver)\r"
                                                "- Caminho do executável não informado (-path)\r\r")
                                     + UpdaterUsage());
    // Counts the entries FormCreate logged under its own title. The box lists six missing
    // switches, but the log holds seven errors; none of them comes from a restart, as no program
    // was started.
    int errors = 0;
    for (const UpdaterLogEntry& e : window.log().entries())
        errors += e.severity == LogSeverity::Error && e.title == QLatin1String("SetUpdateServer");
    EXPECT_EQ(errors, 7);
    EXPECT_TRUE(QFileInfo::exists(window.tempFolder() + QStringLiteral("/TivraUpdater.log")));
    // A failed start keeps its work folder, so the test removes it itself.
    QDir(window.tempFolder()).removeRecursively();
}

TEST_F(UpdaterWindow, MalformedSwitchFailsTheStartAndStartsTheProgramAgain)
{
    MessageRecorder boxes;
    QStringList args = arguments(kDocument, QStringLiteral("1"));
    // Only the port is spoiled. The restart switch, the path and the program's name remain
    // readable, which is what allows the old program to be started again.
    args[3] = QStringLiteral("porta");
    TfrmMain window(args, configPath, recorder());
    EXPECT_TRUE(window.startFailed());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Não foi possível iniciar o atualizador:\r- Erro definindo servidor de "
                                                        "atualização: 'porta' não é uma porta válida (-updport)\r\r")
                                         + UpdaterUsage()});
    EXPECT_EQ(started, QStringList{bed->programFolder() + QStringLiteral("/Tivra")});
    // No worker was created, so the installed program must be byte for byte the one SetUp wrote.
    EXPECT_EQ(ReadTree(bed->programFolder()).value(QStringLiteral("Tivra")), QByteArray("#!/bin/sh\necho antiga\n"));
    QDir(window.tempFolder()).removeRecursively();
}

TEST_F(UpdaterWindow, RunWithoutRestartEndsOnTheFinishPageAndFinishRemovesTheWorkFolder)
{
    MessageRecorder boxes;
    TfrmMain window(arguments(kDocument, QStringLiteral("0")), configPath, recorder());
    ASSERT_FALSE(window.startFailed());
    // isVisible() is true for a button only when its window is shown too, so the visibility checks
    // need this.
    window.show();
    EXPECT_EQ(window.lblVersion()->text(), QStringLiteral("Versão: 1.9.0.0"));
    EXPECT_TRUE(window.btnNext()->isVisible());
    EXPECT_FALSE(window.btnFinish()->isVisible());

    runToTheEnd(window);
    EXPECT_FALSE(window.errorUpdate());
    EXPECT_TRUE(window.btnNext()->isEnabled());
    // The step's first caption has no number; the worker added it through stepCaptionChanged.
    EXPECT_EQ(window.stepLine(1)->text(), QStringLiteral("Baixando versão 2.0.0.1"));
    EXPECT_EQ(window.lblProgress()->text(), QStringLiteral("Atualização finalizada"));
    EXPECT_TRUE(window.progressBar()->isVisible());
    EXPECT_EQ(ReadTree(bed->programFolder()).value(QStringLiteral("leia-me.txt")), QByteArray("versão 2"));
    // The restart switch is "0", which is also why the window is still open on the update page.
    EXPECT_TRUE(started.isEmpty());

    window.btnNext()->click();
    EXPECT_EQ(window.currentPage(), TfrmMain::FinishPage);
    EXPECT_TRUE(window.btnFinish()->isVisible());
    EXPECT_FALSE(window.btnNext()->isVisible());
    EXPECT_TRUE(window.lblFinish()->text().contains(QStringLiteral("<b>Atualização concluída com sucesso.</b>")));
    EXPECT_TRUE(window.lblFinish()->text().contains(QStringLiteral("Clique em Finalizar para iniciar o programa")));

    // Ctrl+L: the log viewer lists the run and filters it by severity.
    ModalDriver driver;
    int all = 0;
    // Starts at -1 so that a driver step that never ran cannot pass for a filter that found no
    // errors.
    int errors = -1;
    // Queued before showLog(), which does not return until the viewer closes. The ASSERT leaves
    // only this lambda, and accept() is what ends the viewer's loop.
    driver.then([&](QWidget* modal) {
        auto* viewer = qobject_cast<TFrmUpdaterLog*>(modal);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Tivra Updater"));
        all = viewer->list()->rowCount();
        viewer->severityFilter()->setCurrentText(QStringLiteral("Error"));
        errors = viewer->list()->rowCount();
        viewer->accept();
    });
    window.showLog();
    // More than ten entries show that the run itself was logged, and not just the few lines of the
    // start.
    EXPECT_GT(all, 10);
    EXPECT_EQ(errors, 0);

    const QString folder = window.tempFolder();
    // Finish only calls close(); the folder is removed in closeEvent, before click() returns.
    window.btnFinish()->click();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(UpdaterWindow, FailedRunNeverSaysItSucceeded)
{
    MessageRecorder boxes;
    // With the restart switch at "0" the window stays open after the failure, so its finish page
    // can be read.
    TfrmMain window(arguments(QStringLiteral("desconhecido"), QStringLiteral("0")), configPath, recorder());
    window.show();
    runToTheEnd(window);
    EXPECT_TRUE(window.errorUpdate());
    EXPECT_EQ(window.lblProgress()->text(), QStringLiteral("Ocorreram erros durante a atualização. Reinicie o processo."));
    window.btnNext()->click();
    const QString text = window.lblFinish()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Ocorreram erros durante a atualização.</b>")));
    // The reason reported by the run has to reach the page, next to the general sentence.
    EXPECT_TRUE(text.contains(QStringLiteral("Nenhuma versão definida")));
    EXPECT_TRUE(text.contains(QStringLiteral("Clique em Finalizar e reinicie o processo")));
    EXPECT_FALSE(text.contains(QStringLiteral("sucesso")));
    // The run failed for want of a version, so the installed program must be unchanged.
    EXPECT_EQ(ReadTree(bed->programFolder()).value(QStringLiteral("Tivra")), QByteArray("#!/bin/sh\necho antiga\n"));
    // Leaves through closeEvent, so the work folder goes too; the start itself had succeeded.
    window.close();
}

TEST_F(UpdaterWindow, RestartRequestedClosesTheWindowOnceTheProgramIsStarted)
{
    MessageRecorder boxes;
    // A failing run with the restart asked for: the old program has to come back even though
    // nothing was updated.
    TfrmMain window(arguments(QStringLiteral("desconhecido"), QStringLiteral("1")), configPath, recorder());
    window.show();
    const QString folder = window.tempFolder();
    runToTheEnd(window);
    // The start was recorded through the function enterUpdatePage handed to the run.
    // workerFinished has waited for the thread, so the list can be read here.
    EXPECT_EQ(started, QStringList{bed->programFolder() + QStringLiteral("/Tivra")});
    // updateFinished asks the test's loop to quit, but the loop returns only after workerFinished
    // has shown its box and closed the window.
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(boxes.count(), 1) << "a failure is said before the window goes";
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Ocorreram erros durante a atualização.\rNenhuma versão")))
        << boxes.last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Nothing is downloaded here: no worker is created before Next, so Cancel closes at once. The work
// folder already exists, as the constructor makes it, and has to go as well.
TEST_F(UpdaterWindow, CancelOnTheWelcomePageClosesTheWindow)
{
    TfrmMain window(arguments(kDocument, QStringLiteral("0")), configPath, recorder());
    window.show();
    const QString folder = window.tempFolder();
    window.btnCancel()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(ReadTree(bed->programFolder()).value(QStringLiteral("Tivra")), QByteArray("#!/bin/sh\necho antiga\n"));
}

} // namespace
