// Whole update runs against the loopback service: a package installed and the
// program started again; a redirect; a stop; and every way a run can fail, each
// ending with a message in the log and the view and the installed program as it was
// and started again.
#include "updater/UpdateRun.h"
#include "updater/UpdaterLog.h"
#include "updater/tests/UpdaterFixture.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The document under which most tests file the required version. Tests that call switches()
// without a document rely on it giving this same one.
const QString kDocument = QStringLiteral("11222333000181");

// Both what SetUp installs and what a failed run must leave behind. Zafiranta.ini is in no
// package, so it also shows that the shop's own files survive.
const QMap<QString, QByteArray> kInstalled{
    {QStringLiteral("Tivra"), "#!/bin/sh\necho versao antiga\n"},
    {QStringLiteral("leia-me.txt"), "versão 1.4.5"},
    {QStringLiteral("Zafiranta.ini"), "[CONFIG]\nDatabase=/loja/Tivra.fdb\n"},
};

// The library is 15 bytes repeated 40000 times, 600000 in all, far larger than the other files.
// The entry ending in "/" is a folder and has no content.
QList<PackageFile> newVersionFiles()
{
    return {
        {"Tivra", "#!/bin/sh\necho versao nova\n", 0755},
        {"leia-me.txt", "versão 1.4.6"},
        {"lib/", {}, 0755},
        {"lib/libZafirantaDll.so", QByteArray("ELF biblioteca ").repeated(40000)},
    };
}

// Starts from the installed files, so whatever the package does not name is expected unchanged.
// The contents repeat those of newVersionFiles and must be changed together with them. The folder
// lib has no key of its own, as ReadTree lists files.
QMap<QString, QByteArray> expectedAfterUpdate()
{
    QMap<QString, QByteArray> files = kInstalled;
    files[QStringLiteral("Tivra")] = "#!/bin/sh\necho versao nova\n";
    files[QStringLiteral("leia-me.txt")] = "versão 1.4.6";
    files[QStringLiteral("lib/libZafirantaDll.so")] = QByteArray("ELF biblioteca ").repeated(40000);
    return files;
}

// A log that cannot be opened reads as empty, so a test looking for a line in it fails with an
// ordinary expectation.
QString logText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class UpdateRunTest : public ::testing::Test
{
protected:
    // One testbed serves the whole suite, so packages, redirects and version rows are added to a
    // service shared by the tests. A test sets the version row it needs itself and uses package
    // names that do not clash.
    static void SetUpTestSuite()
    {
        bed = new UpdaterTestbed(TestEnv::newDir(QStringLiteral("run")));
        // The package is named by the run's own function, so the test follows a change in the
        // naming.
        const QString name = UpdateRun::PackageName(QStringLiteral("1.4.6.0"));
        bed->addPackage(name, newVersionFiles());
        packageUrl = bed->service().packageUrl(name);
    }
    static void TearDownTestSuite()
    {
        delete bed;
        bed = nullptr;
    }

    // Puts back what a run changes: the program folder, the temporary folder, the log and the list
    // of started programs. The temporary folder must exist before setFile, because the log file
    // lies in it. The view is not reset here; gtest builds a new fixture for each test, but code
    // that calls SetUp again by hand must renew the view too.
    void SetUp() override
    {
        QDir(bed->programFolder()).removeRecursively();
        QDir(bed->tempFolder()).removeRecursively();
        QDir().mkpath(bed->tempFolder());
        bed->install(kInstalled);
        log = std::make_unique<UpdaterLog>();
        log->setFile(bed->tempFolder() + QStringLiteral("/TivraUpdater.log"));
        started.clear();
    }

    // One whole run as the window's worker makes it.
    std::unique_ptr<UpdateRun> runUpdate(const UpdaterSwitches& switches, const UpdaterConfig& config,
                                         const std::function<void(UpdateRun&)>& prepare = {})
    {
        auto run = std::make_unique<UpdateRun>(switches, config, bed->tempFolder(), *log, view);
        run->setProgramWaitMs(0);
        // Takes the place of the real start: it records the path and reports success, so no
        // program is launched and the tests can check which one would have been, and how often.
        run->setStartProgram([this](const QString& program, const QString&) {
            started << program;
            return true;
        });
        // Runs after the settings above and before the update, so a test can override them or keep
        // hold of the run while it works.
        if (prepare)
            prepare(*run);
        run->DoUpdate();
        return run;
    }

    // In the order of logging, each as "title: text", so first() is the error that came first,
    // normally the cause, and not a later summary.
    QStringList errorLines() const
    {
        QStringList out;
        for (const UpdaterLogEntry& e : log->entries())
            if (e.severity == LogSeverity::Error)
                out << e.title + QStringLiteral(": ") + e.text;
        return out;
    }

    // The list of started programs must hold exactly one entry, so both a program left closed and
    // one started twice fail. The label names the case in the output.
    void expectProgramUnchangedAndRestarted(const char* label)
    {
        EXPECT_EQ(ReadTree(bed->programFolder()), kInstalled) << label;
        EXPECT_EQ(started, QStringList{bed->programFolder() + QStringLiteral("/Tivra")}) << label;
    }

    static UpdaterTestbed* bed;
    static QString packageUrl;
    std::unique_ptr<UpdaterLog> log;
    RecordingView view;
    QStringList started;
};

UpdaterTestbed* UpdateRunTest::bed = nullptr;
QString UpdateRunTest::packageUrl;

TEST_F(UpdateRunTest, NewVersionIsInstalledOverTheProgramAndTheProgramStartedAgain)
{
    bed->requireVersion(kDocument, 1, 4, 6, 0, packageUrl);
    const auto run = runUpdate(bed->switches(kDocument, QStringLiteral("1.4.5.0")), bed->config());

    EXPECT_FALSE(run->errorUpdate()) << errorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(run->cancelUpdate());
    // The steps are numbered 0 to 3 and the counter ends one past the last.
    EXPECT_EQ(run->step(), 4);
    EXPECT_EQ(run->requiredVersion(), QStringLiteral("1.4.6.0"));
    // Files the package does not name (the shop's settings) stay; nothing staged is left.
    EXPECT_EQ(ReadTree(bed->programFolder()), expectedAfterUpdate());
    // ReadTree compares contents only. The 0755 from the package has to survive unpacking and
    // copying, or the program could not be started.
    EXPECT_TRUE(QFileInfo(bed->programFolder() + QStringLiteral("/Tivra")).isExecutable());
    EXPECT_EQ(started, QStringList{bed->programFolder() + QStringLiteral("/Tivra")});

    EXPECT_EQ(view.captions.value(1), QStringLiteral("Baixando versão 1.4.6.0"));
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ(view.states.value(step), UpdateStepState::Done) << step;
    EXPECT_TRUE(view.barShown);
    EXPECT_EQ(view.texts.last(), QStringLiteral("Atualização finalizada"));
    EXPECT_TRUE(view.copyErrors.isEmpty());

    const QString text = logText(bed->tempFolder() + QStringLiteral("/TivraUpdater.log"));
    // The line end is part of the text looked for, so nothing may follow the version on that line.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "]Information>CheckUpdate>Versão atual: 1.4.5.0 - Versão definida para atualização: 1.4.6.0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(">DownloadUpdate>Assinatura do pacote conferida\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(">ExeUpdate>Criando diretório ") + bed->programFolder() + QStringLiteral("/lib\r\n")));
    // The run signs in with this password, and it must not reach the log in clear.
    EXPECT_FALSE(text.contains(QString::fromLatin1(UpdaterTestbed::kPassword)));
    EXPECT_TRUE(errorLines().isEmpty());
}

TEST_F(UpdateRunTest, InstalledVersionEqualByNumberStillInstallsThePackage)
{
    bed->requireVersion(kDocument, 1, 4, 6, 0, packageUrl);
    const auto run = runUpdate(bed->switches(kDocument, QStringLiteral("1.4.6.00")), bed->config());
    EXPECT_FALSE(run->errorUpdate());
    EXPECT_EQ(view.captions.value(1), QStringLiteral("Não é necessário baixar nova versão"));
    EXPECT_EQ(ReadTree(bed->programFolder()), expectedAfterUpdate());
}

TEST_F(UpdateRunTest, RedirectedPackageIsFetchedFromItsTargetIntoTheSameFile)
{
    const QString moved = QStringLiteral("/pacotes/ultima.zip");
    bed->service().addRedirect(moved, packageUrl, 302);
    // The version row names the old address, and only the service's 302 leads to the real package.
    bed->requireVersion(kDocument, 1, 4, 6, 0, bed->service().baseUrl() + moved);
    const auto run = runUpdate(bed->switches(), bed->config());
    EXPECT_FALSE(run->errorUpdate()) << errorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run->urlRedirDest(), packageUrl);
    EXPECT_EQ(ReadTree(bed->programFolder()), expectedAfterUpdate());
    // The local file is named after the required version, not after "ultima.zip" in the address
    // that was asked for.
    EXPECT_TRUE(QFileInfo::exists(bed->tempFolder() + QStringLiteral("/version_1_4_6_0.zip")));
}

TEST_F(UpdateRunTest, StopDuringTheDownloadEndsTheRunAsCancelled)
{
    bed->requireVersion(kDocument, 1, 4, 6, 0, packageUrl);
    UpdateRun* current = nullptr;
    // The hook is set before the run exists, so it goes through a pointer that stays null until
    // the prepare step below fills it in. Waiting for the bar puts the stop inside the download
    // and not in an earlier step.
    view.onProgress = [&] {
        if (view.barShown && current)
            current->requestStop();
    };
    const auto run = runUpdate(bed->switches(), bed->config(), [&](UpdateRun& r) { current = &r; });
    // A stop by the user counts as cancelled and not as failed, although it is logged with the
    // severity Error.
    EXPECT_TRUE(run->cancelUpdate());
    EXPECT_FALSE(run->errorUpdate());
    EXPECT_EQ(view.texts.last(), QStringLiteral("Atualização cancelada pelo usuário"));
    EXPECT_TRUE(errorLines().contains(QStringLiteral("DoUpdate: Atualização cancelada pelo usuário")))
        << errorLines().join(QLatin1Char('\n')).toStdString();
    // The part already downloaded must be removed, so that it cannot pass for a whole package.
    EXPECT_FALSE(QFileInfo::exists(bed->tempFolder() + QStringLiteral("/version_1_4_6_0.zip")));
    expectProgramUnchangedAndRestarted("cancelled");
}

TEST_F(UpdateRunTest, EveryFailureIsReportedAndLeavesTheProgramAsItWas)
{
    UpdateService& service = bed->service();
    // Puts a package on the service and returns its address; signed unless told otherwise.
    const auto package = [&](const QString& name, const QList<PackageFile>& files, bool signIt = true) {
        bed->addPackage(name, files, signIt);
        return service.packageUrl(name);
    };
    const QString unsignedUrl = package(QStringLiteral("sem-assinatura.zip"), newVersionFiles(), false);
    const QString strangerUrl = package(QStringLiteral("outra-chave.zip"), newVersionFiles(), false);
    // This package does have a signature, correctly made but with a key other than the configured
    // one.
    bed->sign(bed->packageFolder() + QStringLiteral("/outra-chave.zip"), bed->strangerKey());
    const QString tamperedUrl = package(QStringLiteral("alterado.zip"), newVersionFiles());
    {
        // The byte is added after signing, so the signature beside the package belongs to the
        // earlier content.
        QFile f(bed->packageFolder() + QStringLiteral("/alterado.zip"));
        f.open(QIODevice::Append);
        f.write("x");
    }
    // Signed with the right key like any good package, so the signature check passes and the
    // entry's path has to be what stops the run.
    QList<PackageFile> traversal = newVersionFiles();
    traversal.append(PackageFile{"../../fora.txt", "escapou"});
    const QString traversalUrl = package(QStringLiteral("fora.zip"), traversal);
    QList<PackageFile> linked = newVersionFiles();
    // The last field marks the entry as a link and its data is the link's target, here a file
    // outside the program folder. It too is in a properly signed package.
    linked.append(PackageFile{"lib/senhas", "/etc/shadow", 0, true});
    const QString linkUrl = package(QStringLiteral("link.zip"), linked);
    {
        QFile f(bed->packageFolder() + QStringLiteral("/lixo.zip"));
        f.open(QIODevice::WriteOnly);
        f.write("isto não é um zip");
    }
    // Text that is no zip at all, but signed with the right key: the run gets past the signature
    // and fails on unpacking.
    bed->sign(bed->packageFolder() + QStringLiteral("/lixo.zip"), bed->privateKey());
    const QString corruptUrl = service.packageUrl(QStringLiteral("lixo.zip"));
    // The connection ends before the announced length has arrived, which must count as a failed
    // download and not as a short file.
    service.addTruncated(QStringLiteral("/pacotes/cortado.zip"), UpdateRun::PackageName(QStringLiteral("1.4.6.0")), 1000);
    // An address that redirects to itself, so following it would never end without a limit on
    // redirects.
    service.addRedirect(QStringLiteral("/pacotes/volta.zip"), service.baseUrl() + QStringLiteral("/pacotes/volta.zip"));
    // The target has the scheme http while the package was asked for over https; the run must
    // refuse to step down.
    service.addRedirect(QStringLiteral("/pacotes/desce.zip"),
                        QStringLiteral("http://127.0.0.1:%1/pacotes/x.zip").arg(service.port()));

    UpdaterConfig wrongPassword = bed->config();
    wrongPassword.password = QStringLiteral("errada");
    UpdaterConfig untrusted = bed->config();
    untrusted.caFile.clear(); // the system's authorities do not know the scratch one
    UpdaterConfig noKey = bed->config();
    noKey.publicKeyFile.clear();
    UpdaterSwitches closedPort = bed->switches(QStringLiteral("closed"));
    {
        // A second testbed is started only to learn a port. It is destroyed at the end of the
        // block, and after that nothing should answer there.
        UpdaterTestbed other(TestEnv::newDir(QStringLiteral("closed")), false);
        closedPort.port = other.service().port(); // free again once it stops
    }

    // Each case has a document of its own, so a version row left by an earlier case cannot serve a
    // later one. A null switches pointer means the testbed's normal switches for that document.
    // The expected text is looked for inside the message, so it need only be the part that tells
    // this failure from the others.
    const struct {
        const char* name;
        QString document;
        QString url;          // the version's package address; empty: no version row
        bool active;
        UpdaterConfig config;
        UpdaterSwitches* switches;
        QString expected;     // a part of the first error
    } cases[] = {
        {"unsigned", QStringLiteral("d1"), unsignedUrl, true, bed->config(), nullptr, QStringLiteral("Pacote sem assinatura: HTTP 404")},
        {"signed_by_another_key", QStringLiteral("d2"), strangerUrl, true, bed->config(), nullptr,
         QStringLiteral("Assinatura do pacote inválida")},
        {"changed_after_signing", QStringLiteral("d3"), tamperedUrl, true, bed->config(), nullptr,
         QStringLiteral("Assinatura do pacote inválida")},
        {"no_public_key", QStringLiteral("d4"), packageUrl, true, noKey, nullptr,
         QStringLiteral("Chave pública do fabricante não configurada")},
        {"path_traversal", QStringLiteral("d5"), traversalUrl, true, bed->config(), nullptr,
         QStringLiteral("Entrada recusada no pacote (caminho fora da pasta de destino): ../../fora.txt")},
        {"link_out", QStringLiteral("d6"), linkUrl, true, bed->config(), nullptr,
         QStringLiteral("Entrada recusada no pacote (link): lib/senhas")},
        {"corrupt_zip", QStringLiteral("d7"), corruptUrl, true, bed->config(), nullptr, QStringLiteral("Pacote ilegível: ")},
        {"missing_package", QStringLiteral("d8"), service.packageUrl(QStringLiteral("sumiu.zip")), true, bed->config(),
         nullptr, QStringLiteral("HTTP 404 ao baixar")},
        {"truncated_download", QStringLiteral("d9"), service.baseUrl() + QStringLiteral("/pacotes/cortado.zip"), true,
         bed->config(), nullptr, QStringLiteral("Transferred a partial file")},
        {"redirect_loop", QStringLiteral("d10"), service.baseUrl() + QStringLiteral("/pacotes/volta.zip"), true,
         bed->config(), nullptr, QStringLiteral("Redirecionamentos demais")},
        {"redirect_down_to_http", QStringLiteral("d11"), service.baseUrl() + QStringLiteral("/pacotes/desce.zip"), true,
         bed->config(), nullptr, QStringLiteral("Redirecionamento recusado")},
        {"unknown_customer", QStringLiteral("d12"), QString(), true, bed->config(), nullptr,
         QStringLiteral("Nenhuma versão definida no serviço de atualização para o documento d12")},
        {"inactive_customer", QStringLiteral("d13"), packageUrl, false, bed->config(), nullptr,
         QStringLiteral("Nenhuma versão definida")},
        {"wrong_account", QStringLiteral("d14"), packageUrl, true, wrongPassword, nullptr,
         QStringLiteral("recusou o usuário loja-atualiza (HTTP 401)")},
        {"untrusted_certificate", QStringLiteral("d15"), packageUrl, true, untrusted, nullptr, QStringLiteral("SSL")},
        {"service_not_answering", QStringLiteral("closed"), packageUrl, true, bed->config(), &closedPort,
         QStringLiteral("Couldn't connect to server")},
    };
    for (const auto& c : cases) {
        // gtest calls SetUp once per test, not per case. Called here, each case begins with the
        // old version installed, an empty temporary folder and a new log.
        SetUp();
        // Without a new view, texts and copy errors of the previous case would still be in it.
        view = RecordingView();
        // For the unknown customer no row is made, so the service has no version to give.
        if (!c.url.isEmpty())
            bed->requireVersion(c.document, 1, 4, 6, 0, c.url, c.active);
        const UpdaterSwitches switches = c.switches ? *c.switches : bed->switches(c.document);
        const auto run = runUpdate(switches, c.config);
        EXPECT_TRUE(run->errorUpdate()) << c.name;
        EXPECT_FALSE(run->cancelUpdate()) << c.name;
        EXPECT_TRUE(run->failure().contains(c.expected)) << c.name << ": " << run->failure().toStdString();
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_FALSE(errorLines().isEmpty()) << c.name;
        // The first logged error must be the cause itself, not one that follows from it.
        EXPECT_TRUE(errorLines().first().contains(c.expected)) << c.name;
        EXPECT_EQ(view.texts.last(), QStringLiteral("Ocorreram erros durante a atualização. Reinicie o processo."))
            << c.name;
        // These failures all happen before the copy over the program folder, so the user sees no
        // message about a file that could not be replaced.
        EXPECT_TRUE(view.copyErrors.isEmpty()) << c.name;
        // From newVer in the temporary folder, "../../" leads to the folder that holds the
        // temporary one. Both that level and the one below are checked for the escaped file.
        EXPECT_FALSE(QFileInfo::exists(bed->folder() + QStringLiteral("/fora.txt"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(bed->tempFolder() + QStringLiteral("/fora.txt"))) << c.name;
        expectProgramUnchangedAndRestarted(c.name);
        EXPECT_FALSE(logText(log->file()).contains(QString::fromLatin1(UpdaterTestbed::kPassword))) << c.name;
    }
}

TEST_F(UpdateRunTest, FileThatCannotBeReplacedPutsTheOldFilesBack)
{
    // The entries go by name: the executable, the text and the new folder are in
    // place when "zz-dados" meets a folder of the shop that holds its place.
    QList<PackageFile> files = newVersionFiles();
    // Sorts after "Tivra", "leia-me.txt" and "lib", so they have already been replaced or created
    // when this one fails and must be undone.
    files.append(PackageFile{"zz-dados", "novo"});
    const QString name = QStringLiteral("pasta-no-caminho.zip");
    bed->addPackage(name, files);
    bed->requireVersion(kDocument, 1, 4, 6, 0, bed->service().packageUrl(name));
    QDir().mkpath(bed->programFolder() + QStringLiteral("/zz-dados"));
    // A file inside makes the folder the shop's data: it may be neither removed nor emptied to
    // make room for the new file.
    bed->install({{QStringLiteral("zz-dados/notas.txt"), "da loja"}});
    QMap<QString, QByteArray> before = kInstalled;
    before.insert(QStringLiteral("zz-dados/notas.txt"), "da loja");

    const auto run = runUpdate(bed->switches(), bed->config());

    EXPECT_TRUE(run->errorUpdate());
    EXPECT_EQ(ReadTree(bed->programFolder()), before);
    // Checked on its own, because ReadTree would not show an empty folder.
    EXPECT_FALSE(QFileInfo::exists(bed->programFolder() + QStringLiteral("/lib"))) << "the folder the copy made is gone";
    ASSERT_EQ(view.copyErrors.size(), 1);
    // The user is told the target in the program folder, while the log entry checked below names
    // the source in newVer.
    EXPECT_TRUE(view.copyErrors[0].startsWith(QStringLiteral("Erro atualizando ") + bed->programFolder()
                                              + QStringLiteral("/zz-dados\r\n")))
        << view.copyErrors[0].toStdString();
    EXPECT_TRUE(view.copyErrors[0].endsWith(QStringLiteral(
        "\r\nPor favor confirme se o programa não está em execução e reinicie o processo de atualização.")));
    ASSERT_FALSE(errorLines().isEmpty());
    EXPECT_TRUE(errorLines().first().startsWith(QStringLiteral("ExeUpdate: Erro [") + bed->tempFolder()
                                                + QStringLiteral("/newVer/zz-dados]: ")))
        << errorLines().first().toStdString();
    EXPECT_EQ(started, QStringList{bed->programFolder() + QStringLiteral("/Tivra")});
}

TEST_F(UpdateRunTest, RunningProgramIsAskedAboutAndTheCopyGoesOnWhenTheAnswerIsNo)
{
    bed->requireVersion(kDocument, 1, 4, 6, 0, packageUrl);
    // The installed program is a copy of sleep that keeps running.
    const QString program = bed->programFolder() + QStringLiteral("/Tivra");
    // QFile::copy does not overwrite, so the installed script has to go first.
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    // 300 seconds outlast the run, so the program is still running each time the update looks for
    // it.
    running.start(program, {QStringLiteral("300")});
    ASSERT_TRUE(running.waitForStarted());
    // One answer for each of the two questions, and both decline to try again.
    view.answers = {false, false};

    const auto run = runUpdate(bed->switches(), bed->config());
    // Stopped before the expectations, so the process does not stay behind whatever they find.
    running.kill();
    running.waitForFinished();

    EXPECT_FALSE(run->errorUpdate()) << errorLines().join(QLatin1Char('\n')).toStdString();
    // Two questions in this order: one about the main program in general, then one that names the
    // executable. Answering no goes on with the update instead of cancelling it.
    EXPECT_EQ(view.questions,
              (QStringList{QStringLiteral("O programa principal está em execução. Por favor encerre-o antes de "
                                          "prosseguir.\r\nDeseja tentar novamente?"),
                           QStringLiteral("O programa Tivra está em execução. Por favor encerre-o antes de "
                                          "prosseguir.\r\nDeseja tentar novamente?")}));
    // Linux refuses to write into an executable that is running, so the new Tivra must arrive as a
    // new file put in its place and not by overwriting the old one.
    EXPECT_EQ(ReadTree(bed->programFolder()), expectedAfterUpdate());
}

} // namespace
