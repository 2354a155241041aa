/*
 * Runs one update from start to finish: ask the service which version is required, download and
 * verify the package, unpack it in the work folder, and swap it into the program folder. DoUpdate
 * calls these steps in that order, and they pass results on through members such as
 * m_requiredVersion and m_urlToDownload. Steps report to the log and the view as they go. The
 * atomic m_phase settles the race between a stop request and the start of the copy: whichever
 * changes it first wins, and the other is refused.
 */
#include "updater/UpdateRun.h"

#include "platform/base/TivraError.h"
#include "platform/base/VersionNumbers.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ZipArchive.h"
#include "updater/ByteText.h"
#include "updater/PackageSignature.h"
#include "updater/ProcessList.h"
#include "updater/StagedCopy.h"
#include "updater/UpdateServiceClient.h"
#include "updater/UpdateView.h"
#include "updater/UpdaterLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <stdexcept>

namespace {

const QString kCancelled = QStringLiteral("Atualização cancelada pelo usuário");
const QString kFinished = QStringLiteral("Finalizado");
const QString kCrLf = QStringLiteral("\r\n");

// Progress is handed on in steps of this many bytes (and at the end), so that a
// fast transfer does not flood the window.
constexpr qint64 kProgressStep = 256 * 1024;

// Ends the sequence of steps from inside: the text travels to the catch in DoUpdate, which logs
// it.
class StepFailed final : public TivraError
{
public:
    explicit StepFailed(const QString& text) : TivraError(text) {}
};

// The source's execute permission is looked at as well, so programs without an exe suffix count
// too, even if the target does not exist yet. The suffix test is case-sensitive.
bool isProgramFile(const QFileInfo& target, const QFileInfo& source)
{
    return target.suffix() == QLatin1String("exe") || source.isExecutable();
}

} // namespace

UpdateRun::UpdateRun(const UpdaterSwitches& switches, const UpdaterConfig& config, const QString& tempFolder,
                     UpdaterLog& log, UpdateView& view)
    : m_switches(switches), m_config(config), m_tempFolder(tempFolder), m_log(log), m_view(view)
{
    // The password is registered with the log before the run writes its first line.
    m_log.addSecret(m_config.password);
    m_startProgram = [](const QString& program, const QString& folder) {
        return QProcess::startDetached(program, {}, folder);
    };
}

void UpdateRun::setStartProgram(std::function<bool(const QString&, const QString&)> start)
{
    m_startProgram = std::move(start);
}

// Accepts a stop while the run has not begun copying, and again if one was already accepted. A
// failed exchange writes the current phase into expected, which is what the second test reads.
// Once ExeUpdate has set kCopying the answer is false and nothing changes.
bool UpdateRun::requestStop()
{
    int expected = kRunning;
    if (m_phase.compare_exchange_strong(expected, kStopRequested) || expected == kStopRequested) {
        m_cancelUpdate = true;
        return true;
    }
    return false;
}

QString UpdateRun::PackageName(const QString& requiredVersion)
{
    QString name = requiredVersion;
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("version_") + name + QStringLiteral(".zip");
}

void UpdateRun::startStep(const QString& title, const QString& text, int step)
{
    m_log.add(LogSeverity::Information, title, text);
    m_view.progressText(text);
    m_view.stepState(step, UpdateStepState::Running);
}

// Every failure is logged, but m_failure keeps the first text, which is nearest to the cause.
void UpdateRun::fail(const QString& title, const QString& text)
{
    m_log.add(LogSeverity::Error, title, text);
    if (m_failure.isEmpty())
        m_failure = text;
}

// Runs the steps through checkpoint, which turns a false result or a stop into an exception, so a
// later step never runs after an earlier one failed. The closing text is chosen from the cancel
// and error flags, and the restart comes last.
void UpdateRun::DoUpdate()
{
    const QString title = QStringLiteral("DoUpdate");
    m_errorUpdate = false;
    m_log.add(LogSeverity::Information, title, QStringLiteral("Iniciando atualização"));
    m_view.progressText(QStringLiteral("Iniciando atualização"));
    m_step = 0;
    m_view.stepState(0, UpdateStepState::Running);

    const auto checkpoint = [this](bool result, bool copyDone) {
        // A step cut short by the stop failed because of it: the run is cancelled, not
        // in error. After the copy the program folder holds the new version whatever
        // was asked.
        if (!copyDone && stopRequested())
            throw StepFailed(kCancelled);
        // The error flag is sticky within a run: a later success does not clear it.
        m_errorUpdate = m_errorUpdate || !result;
        if (m_errorUpdate)
            throw StepFailed(QStringLiteral("Erro durante a atualização"));
    };
    try {
        checkpoint(CheckUpdate(), false);
        const QString package = PackageName(m_requiredVersion);
        checkpoint(DownloadUpdate(m_urlToDownload, m_tempFolder + QLatin1Char('/') + package), false);
        // The download step does not advance m_step itself, as the other three do on success, so
        // it is advanced here.
        ++m_step;
        checkpoint(UnpackUpdate(m_tempFolder, package), false);
        checkpoint(ExeUpdate(m_tempFolder, m_switches.exePath), true);
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        m_log.add(LogSeverity::Error, title, text);
        // A step that threw did not succeed: the finish page must not say it did.
        if (!m_cancelUpdate)
            m_errorUpdate = true;
        // A step that called fail() has already stored its specific reason; the general text of
        // checkpoint must not replace it.
        if (m_failure.isEmpty() && !m_cancelUpdate)
            m_failure = text;
    }
    m_log.add(LogSeverity::Information, title, kFinished);
    // Cancel is tested before error because both can be set: a stop just before the copy makes
    // ExeUpdate return false, which checkpoint records as an error.
    if (m_cancelUpdate)
        m_view.progressText(kCancelled);
    else if (m_errorUpdate)
        m_view.progressText(QStringLiteral("Ocorreram erros durante a atualização. Reinicie o processo."));
    else
        m_view.progressText(QStringLiteral("Atualização finalizada"));
    // The restart does not depend on the outcome, so the program is also started after a cancelled
    // or failed update.
    if (m_switches.runExe)
        restartProgram();
}

// Does nothing without a program name. A failed start is logged but leaves the result of the
// update as it was.
void UpdateRun::restartProgram()
{
    if (m_switches.exeName.isEmpty())
        return;
    const QString program = m_switches.exePath + QLatin1Char('/') + m_switches.exeName;
    if (!m_startProgram || !m_startProgram(program, m_switches.exePath))
        m_log.add(LogSeverity::Error, QStringLiteral("DoUpdate"),
                  QStringLiteral("Erro abrindo executável pricipal: ") + program);
}

// Asks the service for the version row of this document and software code, and keeps its version
// and address for the later steps. A configuration problem, a missing row and a malformed version
// are thrown like network errors, so one catch turns them all into a logged failure and a false
// result.
bool UpdateRun::CheckUpdate()
{
    const QString title = QStringLiteral("CheckUpdate");
    startStep(title, QStringLiteral("Consultando servidor de atualização"), 0);
    try {
        if (!m_config.problem.isEmpty())
            throw NetError(m_config.problem);
        UpdateServiceClient service(m_config.scheme, m_config.user, m_config.password, m_config.caFile);
        service.setServer(m_switches.updateServer, m_switches.port);
        const std::optional<RequiredVersionRow> row = service.requiredVersion(m_switches.doc, m_switches.exeSoftCode);
        if (!row)
            throw NetError(QStringLiteral("Nenhuma versão definida no serviço de atualização para o documento %1 e o "
                                          "software %2")
                               .arg(m_switches.doc, m_switches.exeSoftCode));
        m_requiredVersion = row->text();
        m_log.add(LogSeverity::Information, title,
                  QStringLiteral("Versão atual: %1 - Versão definida para atualização: %2")
                      .arg(m_switches.exeCurrentVersion, m_requiredVersion));
        // The version names the package file in the work folder: four numbers only.
        if (!ParseVersion(m_requiredVersion))
            throw NetError(QStringLiteral("Versão inválida informada pelo serviço de atualização: %1").arg(m_requiredVersion));
        if (SameVersion(m_switches.exeCurrentVersion, m_requiredVersion))
            m_view.stepCaption(1, QStringLiteral("Não é necessário baixar nova versão"));
        else
            m_view.stepCaption(1, QStringLiteral("Baixando versão ") + m_requiredVersion);
        m_urlToDownload = row->url;
    } catch (const std::exception& e) {
        fail(title, QString::fromUtf8(e.what()));
        return false;
    }
    m_view.stepState(0, UpdateStepState::Done);
    ++m_step;
    m_log.add(LogSeverity::Information, title, kFinished);
    return true;
}

// Fetches the package, then its signature, and verifies one against the other before reporting
// success, so UnpackUpdate is not reached with a package that failed the check. NetError is the
// one exception handled here; others pass up to DoUpdate.
bool UpdateRun::DownloadUpdate(const QString& url, const QString& fileName)
{
    const QString title = QStringLiteral("DownloadUpdate");
    startStep(title, QStringLiteral("Iniciando download de versão"), 1);

    HttpClientOptions options;
    options.caFile = m_config.caFile;
    options.connectTimeoutMs = UpdateServiceClient::kConnectTimeoutMs;
    HttpClient http(options);
    // Starting a full step below zero makes the very first report count: 0 - (-262144) reaches the
    // step of 262144. After that, reports less than 256 KiB apart are dropped, except the one
    // where received equals the total.
    qint64 shown = -kProgressStep;
    HttpClient::DownloadHooks hooks;
    hooks.redirected = [&](const QString& target) {
        m_urlRedirDest = target;
        m_log.add(LogSeverity::Information, title, QStringLiteral("Redirecionado para ") + target);
    };
    hooks.started = [&](qint64 total) {
        shown = -kProgressStep;
        m_view.showProgressBar();
        m_view.progressBar(total, 0);
    };
    hooks.progress = [&](qint64 received, qint64 total) {
        // A stop makes the hook answer false; the catch below asks stopRequested() again to log a
        // cancellation instead of a failure.
        if (stopRequested())
            return false;
        if (received - shown >= kProgressStep || received == total) {
            shown = received;
            m_view.progressBar(total, received);
            m_view.progressText(FormatBytes(received, true) + QStringLiteral(" / ") + FormatBytes(total, true));
        }
        return true;
    };
    bool ok = true;
    try {
        if (url.trimmed().isEmpty())
            throw NetError(QStringLiteral("Endereço do pacote não informado pelo serviço de atualização"));
        const QString source = http.download(url, fileName, hooks);
        m_log.add(LogSeverity::Information, title, QStringLiteral("Salvando para arquivo: ") + fileName);
        // The signature sits beside the package, where the redirects led.
        const QString signature = fileName + QStringLiteral(".sig");
        // The inner catch puts the missing signature into words, since the bare network error
        // would read as if the package itself had failed to download.
        try {
            http.download(source + QStringLiteral(".sig"), signature, {});
        } catch (const NetError& e) {
            throw NetError(QStringLiteral("Pacote sem assinatura: ") + e.message());
        }
        QString why;
        if (!VerifyPackageSignature(fileName, signature, m_config.publicKeyFile, &why))
            throw NetError(why);
        m_log.add(LogSeverity::Information, title, QStringLiteral("Assinatura do pacote conferida"));
    } catch (const NetError& e) {
        if (stopRequested()) {
            m_log.add(LogSeverity::Error, title, kCancelled);
        } else {
            fail(title, e.message());
        }
        // The package is removed after a stop as well as after a failure, so a partial or rejected
        // file does not stay under the package name.
        QFile::remove(fileName);
        ok = false;
    }
    m_view.stepState(1, UpdateStepState::Done);
    m_log.add(LogSeverity::Information, title, kFinished);
    return ok;
}

// Unpacks into the kNewVersionFolder subfolder, the same one ExeUpdate copies from. A stop gives
// false and an unreadable archive throws, but in both cases the target folder is deleted first.
bool UpdateRun::UnpackUpdate(const QString& folder, const QString& fileName)
{
    const QString title = QStringLiteral("UnpackUpdate");
    startStep(title, QStringLiteral("Iniciando descompressão de arquivos"), 2);
    m_view.progressBar(0, 0);
    m_view.stepCaption(2, QStringLiteral("Descompactando arquivo "));
    const QString package = folder + QLatin1Char('/') + fileName;
    const QString target = folder + QLatin1Char('/') + QLatin1String(kNewVersionFolder);
    m_log.add(LogSeverity::Information, title, package + QStringLiteral(" ---> ") + target);

    qint64 shown = -kProgressStep;
    QString shownEntry;
    QString error;
    const bool ok = UnzipArchive(package, target, [&](const QString& entry, qint64 written, qint64 size) {
        if (stopRequested())
            return false;
        // A change of entry always reports, because written starts again for each file and could
        // otherwise stay below the last value shown. The end of an entry reports too, so small
        // files are seen to finish.
        if (entry != shownEntry || written - shown >= kProgressStep || written == size) {
            shownEntry = entry;
            shown = written;
            m_view.progressBar(size, written);
            m_view.progressText(entry + QStringLiteral(" (") + FormatBytes(written) + QStringLiteral(" / ")
                                + FormatBytes(size) + QLatin1Char(')'));
        }
        return true;
    }, &error);
    if (!ok) {
        // Nothing half-unpacked is ever copied.
        QDir(target).removeRecursively();
        if (stopRequested())
            return false;
        throw StepFailed(QStringLiteral("Pacote ilegível: ") + error);
    }
    m_view.stepState(2, UpdateStepState::Done);
    ++m_step;
    m_log.add(LogSeverity::Information, title, kFinished);
    return true;
}

// Checks every 200 ms until the program ends or m_programWaitMs has passed, and then asks the
// user. The deadline is not renewed: after a yes the program is checked once more, and if it still
// runs the question returns at once. False means the user gave up.
bool UpdateRun::waitWhileRunning(const QString& program, const QString& question)
{
    QDeadlineTimer patience(m_programWaitMs);
    while (processExists(program)) {
        if (!patience.hasExpired()) {
            QThread::msleep(200);
            continue;
        }
        if (!m_view.askRetry(question))
            return false;
    }
    return true;
}

// Swaps the unpacked tree into the program folder. It first claims the phase, then waits for the
// main program, and leaves staging and swapping to StagedCopy, whose hooks feed the log and the
// view. The answers of waitWhileRunning are not used: declining ends the wait and the copy goes
// on.
bool UpdateRun::ExeUpdate(const QString& newVersionFolder, const QString& programFolder)
{
    const QString title = QStringLiteral("ExeUpdate");
    // From this exchange on requestStop() is refused, so a stop cannot interrupt the swap. If a
    // stop came first, the exchange fails and nothing has been copied.
    int expected = kRunning;
    if (!m_phase.compare_exchange_strong(expected, kCopying))
        return false; // stopped before the program folder was touched
    startStep(title, QStringLiteral("Iniciando troca de versão"), 3);

    const QString again = kCrLf + QStringLiteral("Deseja tentar novamente?");
    if (!m_switches.exeName.isEmpty())
        waitWhileRunning(QFileInfo(programFolder + QLatin1Char('/') + m_switches.exeName).absoluteFilePath(),
                         QStringLiteral("O programa principal está em execução. Por favor encerre-o antes de prosseguir.")
                             + again);

    StagedCopy copy(newVersionFolder + QLatin1Char('/') + QLatin1String(kNewVersionFolder), programFolder);
    copy.setMoveSources(true);
    // The bar runs over entry indexes, not counts: five entries go from 0 to 4. An empty package
    // would give -1, so the value is held at 0.
    const qint64 last = qMax<qint64>(0, copy.entries().size() - 1);
    StagedCopy::Hooks hooks;
    hooks.entryStarted = [&](const StagedCopy::Entry& e, int) {
        const QString what = e.folder ? QStringLiteral("Criando diretório ") : QStringLiteral("Copiando arquivo para ");
        m_log.add(LogSeverity::Information, title, what + e.target);
        m_view.progressText((e.folder ? what : QStringLiteral("Copiando arquivo ")) + e.target);
    };
    // Other programs in the package are waited for one at a time, just before their file is
    // staged; data files pass without a check.
    hooks.beforeFile = [&](const StagedCopy::Entry& e) {
        const QFileInfo target(e.target);
        if (isProgramFile(target, QFileInfo(e.source)))
            waitWhileRunning(target.absoluteFilePath(), QStringLiteral("O programa ") + target.fileName()
                                 + QStringLiteral(" está em execução. Por favor encerre-o antes de prosseguir.") + again);
    };
    hooks.entryDone = [&](int index) { m_view.progressBar(last, index); };
    hooks.note = [&](const QString& line) { m_log.add(LogSeverity::Warning, title, line); };

    StagedCopy::Entry failed;
    QString error;
    if (!copy.run(hooks, &failed, &error)) {
        // The first text goes to the log and m_failure and names the source, the second is shown
        // to the user and names the target. Both names are empty when the failure belongs to no
        // entry, such as a lock held by another update.
        fail(title, QStringLiteral("Erro [") + failed.source + QStringLiteral("]: ") + error);
        m_view.showCopyError(QStringLiteral("Erro atualizando ") + failed.target + kCrLf + error + kCrLf
                             + QStringLiteral("Por favor confirme se o programa não está em execução e reinicie o "
                                              "processo de atualização."));
        return false;
    }
    m_view.progressBar(last, last);
    m_view.stepState(3, UpdateStepState::Done);
    ++m_step;
    m_log.add(LogSeverity::Information, title, kFinished);
    return true;
}
