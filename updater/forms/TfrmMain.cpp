/*
 * Runs the update as a wizard: the constructor builds the pages and then reads the switches and
 * settings, Next creates the single worker, and the worker's signals drive the step list, the
 * progress line and bar, and the questions. When the worker ends, workerFinished either closes the
 * window or leaves Next to open the finish page, whose wording follows the run's cancel and error
 * flags. Finish, Cancel on the welcome page and the automatic end all go through close(), where
 * closeEvent holds the window open while the worker runs and removes the work folder afterwards.
 */
#include "updater/forms/TfrmMain.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "updater/UpdateWorker.h"
#include "updater/forms/TFrmUpdaterLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>

#include <climits>

namespace {

// Shared by the message boxes, so that they carry the same caption as the window title set in
// buildWindow.
const QString kCaption = QStringLiteral("Atualizador de versão");

// The box and both labels are owned through `parent`, so the caller only places the result in a
// layout. The title is bold and three points larger than the label's default font.
QWidget* header(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* t = new QLabel(title, box);
    QFont bold = t->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    t->setFont(bold);
    layout->addWidget(t);
    layout->addWidget(new QLabel(subtitle, box));
    box->setAutoFillBackground(true);
    return box;
}

} // namespace

TfrmMain::TfrmMain(const QStringList& arguments, const QString& configPath, StartProgram startProgram, QWidget* parent)
    : QWidget(parent), m_startProgram(std::move(startProgram))
{
    // The default must be in place before FormCreate, because a refused start may already call it.
    // The program is started without arguments, with `folder` as its working directory.
    if (!m_startProgram)
        m_startProgram = [](const QString& program, const QString& folder) {
            return QProcess::startDetached(program, {}, folder);
        };
    // The widgets come first: FormCreate writes the version into m_lblVersion, which is null until
    // buildWindow has run.
    buildWindow();
    FormCreate(arguments, configPath);
}

// The thread has to end before m_worker is destroyed with the other members, so the body asks the
// run to stop and then waits without a time limit.
TfrmMain::~TfrmMain()
{
    if (m_worker) {
        m_worker->run().requestStop();
        m_worker->wait();
    }
}

void TfrmMain::FormCreate(const QStringList& arguments, const QString& configPath)
{
    // A fresh UUID gives each window its own folder, so two updaters running at once do not share
    // files or a log.
    m_tempFolder = QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_log.log(QStringLiteral("Criando pasta temporária: ") + m_tempFolder);
    // The folder has to exist before the log is pointed at a file inside it.
    QDir().mkpath(m_tempFolder);
    m_log.setFile(m_tempFolder + QLatin1Char('/') + QLatin1String(UpdaterLog::kFileName));

    const QString title = QStringLiteral("SetUpdateServer");
    m_log.add(LogSeverity::Information, title, QStringLiteral("Definindo parâmetros de inicialização"));
    m_switches = ReadUpdaterSwitches(arguments);
    // Warnings and errors are both logged, but only ok() below decides whether the start is
    // refused.
    for (const UpdaterSwitches::Message& m : std::as_const(m_switches.messages))
        m_log.add(m.error ? LogSeverity::Error : LogSeverity::Warning, title, m.text);
    if (!m_switches.ok()) {
        // One box for all: whoever started it by hand learns every switch it lacks.
        ShowMessageBox(StartRefusalText(m_switches), kCaption, mkError);
        // The work folder and its log stay for whoever looks into the failed start.
        // The log-on ended itself for the update: the program it named comes back.
        m_startFailed = true;
        // Needs the restart switch and both parts of the path. With the path "/opt/app" and the
        // name "Tivra" it starts "/opt/app/Tivra" in "/opt/app"; with either part empty nothing is
        // started.
        if (m_switches.runExe && !m_switches.exePath.isEmpty() && !m_switches.exeName.isEmpty()) {
            const QString program = m_switches.exePath + QLatin1Char('/') + m_switches.exeName;
            if (!m_startProgram(program, m_switches.exePath))
                m_log.add(LogSeverity::Error, title, QStringLiteral("Erro abrindo executável pricipal: ") + program);
        }
        // The settings are not read and the version label stays without a number; the caller
        // learns of this through startFailed().
        return;
    }
    m_log.add(LogSeverity::Information, title, QStringLiteral("Parâmetros definidos com sucesso"));
    m_config = ReadUpdaterConfig(configPath);
    // The log is told the password before it receives anything about the settings and before the
    // worker is given the log.
    m_log.addSecret(m_config.password);
    if (!m_config.problem.isEmpty())
        m_log.add(LogSeverity::Warning, title, m_config.problem);
    m_lblVersion->setText(QStringLiteral("Versão: ") + m_switches.exeCurrentVersion);
}

void TfrmMain::buildWindow()
{
    setWindowTitle(QStringLiteral("Atualizador de versão"));
    // Naming the hints one by one leaves the maximise button out while minimise and close stay.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(560, 400);
    auto* layout = new QVBoxLayout(this);
    // The pages are shown by index, so they must be added in the order of the Page enum: welcome
    // 0, update 1, finish 2.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto* welcome = new QWidget(m_pages);
    auto* w = new QVBoxLayout(welcome);
    w->addWidget(header(QStringLiteral(".: Tivra Atualização :."), QStringLiteral("Atualização de software"), welcome));
    w->addWidget(new QLabel(QStringLiteral("Sistema instalado atualmente"), welcome));
    m_lblVersion = new QLabel(QStringLiteral("Versão: "), welcome);
    w->addWidget(m_lblVersion);
    auto* intro = new QLabel(QStringLiteral("Ao prosseguir tentaremos localizar a versão atual definida para "
                                            "funcionamento e, caso necessário, será atualizada.\n\nPressione "
                                            "\"Próximo\" para iniciar o processo."),
                             welcome);
    intro->setWordWrap(true);
    w->addWidget(intro);
    w->addStretch();
    m_pages->addWidget(welcome);

    auto* update = new QWidget(m_pages);
    auto* u = new QVBoxLayout(update);
    u->addWidget(header(QStringLiteral(".: Tivra :."), QStringLiteral("Procurar e baixar nova versão"), update));
    // The order is the step number that the worker's signals carry. The count of four is also the
    // size of m_stepIcon and m_stepText and the range setStepState accepts.
    static const char* const steps[] = {"Procurando nova versão", "Baixando versão", "Descompactando arquivo",
                                        "Atualizando sistema"};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        m_stepIcon[size_t(i)] = new QLabel(update);
        m_stepIcon[size_t(i)]->setFixedSize(20, 20);
        m_stepText[size_t(i)] = new QLabel(QString::fromUtf8(steps[i]), update);
        row->addWidget(m_stepIcon[size_t(i)]);
        row->addWidget(m_stepText[size_t(i)], 1);
        u->addLayout(row);
    }
    m_lblProgress = new QLabel(update);
    m_lblProgress->setWordWrap(true);
    u->addWidget(m_lblProgress);
    m_progress = new QProgressBar(update);
    // Stays hidden until the worker emits progressBarShown, so a run that never does so shows no
    // empty bar.
    m_progress->hide();
    u->addWidget(m_progress);
    u->addStretch();
    m_pages->addWidget(update);

    auto* finish = new QWidget(m_pages);
    auto* f = new QVBoxLayout(finish);
    f->addWidget(header(QStringLiteral("Tivra Updater"), QStringLiteral("Atualização concluída"), finish));
    m_lblFinish = new QLabel(finish);
    // The text is always read as HTML, so enterFinishPage has to escape whatever it inserts.
    m_lblFinish->setTextFormat(Qt::RichText);
    m_lblFinish->setAlignment(Qt::AlignCenter);
    m_lblFinish->setWordWrap(true);
    f->addWidget(m_lblFinish, 1);
    auto* picture = new QLabel(finish);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    f->addWidget(picture);
    m_pages->addWidget(finish);

    auto* buttons = new QHBoxLayout;
    m_btnFirst = new QPushButton(QStringLiteral("&Primeira Página"), this);
    m_btnLast = new QPushButton(QStringLiteral("Ú&ltima Página"), this);
    m_btnBack = new QPushButton(QStringLiteral("< &Anterior"), this);
    m_btnNext = new QPushButton(QStringLiteral("&Próximo >"), this);
    m_btnFinish = new QPushButton(QStringLiteral("&Finalizar"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_btnHelp = new QPushButton(QStringLiteral("A&juda"), this);
    m_btnFirst->setObjectName(QStringLiteral("btnFirst"));
    m_btnLast->setObjectName(QStringLiteral("btnLast"));
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnFinish->setObjectName(QStringLiteral("btnFinish"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addStretch();
    for (QPushButton* b : {m_btnFirst, m_btnLast, m_btnBack, m_btnNext, m_btnFinish, m_btnCancel, m_btnHelp})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    QWidget* const onWelcome[] = {m_btnNext, m_btnCancel};
    showButtons(onWelcome, 2);

    ConnectGuarded(m_btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
    ConnectGuarded(m_btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    ConnectGuarded(m_btnFinish, &QPushButton::clicked, this, &TfrmMain::btnFinishClick);
    auto* logKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), this);
    logKey->setObjectName(QStringLiteral("acLog"));
    ConnectGuarded(logKey, &QShortcut::activated, this, &TfrmMain::showLog);
}

// Sets all seven buttons at once: those among the first `count` entries of `visible` are shown and
// enabled, the others hidden and disabled. A caller that wants a button visible but greyed out
// must disable it after this call.
void TfrmMain::showButtons(QWidget* const* visible, int count)
{
    for (QPushButton* b : {m_btnFirst, m_btnLast, m_btnBack, m_btnNext, m_btnFinish, m_btnCancel, m_btnHelp}) {
        bool shown = false;
        for (int i = 0; i < count; ++i)
            shown = shown || visible[i] == b;
        b->setVisible(shown);
        b->setEnabled(shown);
    }
}

int TfrmMain::currentPage() const
{
    return m_pages->currentIndex();
}

bool TfrmMain::workerRunning() const
{
    return m_worker && m_worker->isRunning();
}

// False as long as no worker exists, so it can be asked on any page. The same holds for
// errorUpdate().
bool TfrmMain::cancelUpdate() const
{
    return m_worker && m_worker->run().cancelUpdate();
}

bool TfrmMain::errorUpdate() const
{
    return m_worker && m_worker->run().errorUpdate();
}

// repaint() draws the label at once instead of waiting for the event loop to reach the paint
// event.
void TfrmMain::UpdateLabelProgress(const QString& text)
{
    m_lblProgress->setText(text);
    m_lblProgress->repaint();
}

// Next has two meanings: on the welcome page it starts the run, on the update page it moves on,
// but only once the worker has ended.
void TfrmMain::btnNextClick()
{
    if (m_pages->currentIndex() == WelcomePage)
        enterUpdatePage();
    else if (m_pages->currentIndex() == UpdatePage && !workerRunning())
        enterFinishPage();
}

void TfrmMain::enterUpdatePage()
{
    if (m_worker)
        return; // one run per window
    m_pages->setCurrentIndex(UpdatePage);
    QWidget* const onUpdate[] = {m_btnBack, m_btnNext, m_btnCancel};
    showButtons(onUpdate, 3);
    // showButtons has just enabled both, so they are greyed out after it. workerFinished enables
    // Next again; Back stays disabled.
    m_btnBack->setEnabled(false);
    m_btnNext->setEnabled(false);

    m_worker = std::make_unique<UpdateWorker>(m_switches, m_config, m_tempFolder, m_log);
    // The run's options and all the connections are set before start(), so that the thread neither
    // works with the defaults nor emits a signal nobody receives.
    m_worker->run().setProgramWaitMs(m_programWaitMs);
    m_worker->run().setStartProgram(m_startProgram);
    UpdateWorker* w = m_worker.get();
    // The worker's signals reach the window through the guard too; the run's thread
    // waits on the two that ask or tell, whatever they end in.
    w->setObjectName(QStringLiteral("UpdateWorker"));
    ConnectGuarded(w, &UpdateWorker::progressTextChanged, this, &TfrmMain::UpdateLabelProgress);
    ConnectGuarded(w, &UpdateWorker::stepStateChanged, this, &TfrmMain::setStepState);
    ConnectGuarded(w, &UpdateWorker::stepCaptionChanged, this,
                   [this](int step, const QString& caption) { m_stepText[size_t(step)]->setText(caption); });
    ConnectGuarded(w, &UpdateWorker::progressBarShown, this, [this] { m_progress->show(); });
    ConnectGuarded(w, &UpdateWorker::progressBarChanged, this, &TfrmMain::setProgressBar);
    // The blocking connection keeps the worker inside its emit until the user has answered, so
    // `answer` can point to a variable of the worker. It must be emitted from another thread than
    // the window's, or it would deadlock.
    connect(w, &UpdateWorker::retryAsked, this,
            Guarded(this, QStringLiteral("UpdateWorker.retryAsked"),
                    [this](const QString& question, bool* answer) { askRetry(question, answer); }),
            Qt::BlockingQueuedConnection);
    connect(w, &UpdateWorker::copyErrorShown, this,
            Guarded(this, QStringLiteral("UpdateWorker.copyErrorShown"), [this](const QString& text) { showCopyError(text); }),
            Qt::BlockingQueuedConnection);
    // Queued, so workerFinished runs from the window's event loop and not inside the ending
    // thread.
    connect(w, &UpdateWorker::finished, this, Guarded(this, QStringLiteral("UpdateWorker.finished"), [this] { workerFinished(); }),
            Qt::QueuedConnection);
    w->start();
}

// Only the running step is bold. A state that is neither Running nor Done clears the icon, and a
// step outside 0 to 3 is ignored.
void TfrmMain::setStepState(int step, int state)
{
    if (step < 0 || step > 3)
        return;
    QLabel* text = m_stepText[size_t(step)];
    QFont font = text->font();
    font.setBold(state == int(UpdateStepState::Running));
    text->setFont(font);
    QLabel* icon = m_stepIcon[size_t(step)];
    if (state == int(UpdateStepState::Running))
        icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
    else if (state == int(UpdateStepState::Done))
        icon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    else
        icon->clear();
}

void TfrmMain::setProgressBar(qint64 maximum, qint64 position)
{
    // The bar counts in int: large packages are shown in coarser units.
    qint64 unit = 1;
    // Both values are divided by the same unit, which keeps the proportion. For a maximum of
    // 5368709120 one round gives the unit 1024 and a maximum of 5242880; a position of 1073741824
    // becomes 1048576, still a fifth. Up to INT_MAX the unit stays 1.
    while (maximum / unit > INT_MAX)
        unit *= 1024;
    m_progress->setMaximum(int(qMax<qint64>(0, maximum / unit)));
    // The position is held within 0 and the maximum, since QProgressBar ignores a value outside
    // its range.
    m_progress->setValue(int(qBound<qint64>(0, position / unit, maximum / unit)));
}

// Runs on the UI thread while the worker waits. Any result but mrYes counts as no.
void TfrmMain::askRetry(const QString& question, bool* answer)
{
    *answer = ShowMessageBox(question, kCaption, mkQuestion) == mrYes;
}

// Abort is the only button, so the result is not looked at; the worker goes on once the box is
// dismissed.
void TfrmMain::showCopyError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Abort, this);
    box.exec();
}

void TfrmMain::workerFinished()
{
    // The signal can arrive just before the thread has fully ended. After the wait workerRunning()
    // is false, which btnNextClick and closeEvent both depend on.
    if (m_worker)
        m_worker->wait();
    m_btnNext->setEnabled(true);
    m_btnBack->setVisible(true);
    m_btnNext->setVisible(true);
    m_btnCancel->setEnabled(false);
    // Emitted before the window may close itself, so listeners still find it in place.
    emit updateFinished();
    // Either the switches asked for a restart or the user tried to close during the run. A
    // cancelled run closes without a box, since the user already knows.
    if (m_switches.runExe || m_closeWhenDone) {
        // The program has been started again: nothing is left to show but a failure.
        if (m_worker && m_worker->run().errorUpdate() && !m_worker->run().cancelUpdate())
            ShowMessageBox(QStringLiteral("Ocorreram erros durante a atualização.\r") + m_worker->run().failure(),
                           kCaption, mkError);
        close();
    }
}

void TfrmMain::enterFinishPage()
{
    m_pages->setCurrentIndex(FinishPage);
    QWidget* const onFinish[] = {m_btnFinish};
    showButtons(onFinish, 1);
    QString first;
    QString second;
    // Cancel is asked first, so a run that carries both flags is reported as cancelled and not as
    // failed.
    if (cancelUpdate()) {
        first = QStringLiteral("Atualização cancelada pelo usuário.");
        second = QStringLiteral("Clique em Finalizar e reinicie o processo");
    } else if (errorUpdate()) {
        first = QStringLiteral("Ocorreram erros durante a atualização.");
        // The failure text is escaped here, before the line break is added: "a<b" becomes "a&lt;b"
        // followed by a real <br>. Escaping the whole string later would show the tag as text.
        second = m_worker->run().failure().toHtmlEscaped() + QStringLiteral("<br>")
            + QStringLiteral("Clique em Finalizar e reinicie o processo");
    } else {
        first = QStringLiteral("Atualização concluída com sucesso.");
        second = QStringLiteral("Clique em Finalizar para iniciar o programa");
    }
    // The condition picks out the branch above whose text is already escaped; the other two are
    // plain text and are escaped here.
    m_lblFinish->setText(QStringLiteral("<p align=\"center\"><b>") + first.toHtmlEscaped() + QStringLiteral("</b><br>")
                         + (errorUpdate() && !cancelUpdate() ? second : second.toHtmlEscaped()) + QStringLiteral("</p>"));
}

void TfrmMain::btnFinishClick()
{
    close();
}

// During a run this only asks for the stop. The window stays open, and workerFinished enables Next
// once the worker has really ended.
void TfrmMain::btnCancelClick()
{
    if (m_pages->currentIndex() == WelcomePage) {
        close();
        return;
    }
    if (m_worker && m_worker->isRunning())
        m_worker->run().requestStop();
}

// Modal, but its event loop still delivers the worker's signals, so a run goes on behind it.
void TfrmMain::showLog()
{
    TFrmUpdaterLog viewer(m_log.entries(), this);
    viewer.exec();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (workerRunning()) {
        // The worker may be waiting for an answer of this thread: it is asked to stop
        // and the window closes when it has.
        m_worker->run().requestStop();
        // Makes workerFinished call close() again; by then the worker has ended and the event
        // takes the path below.
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    // A window can receive more than one close event, so the removal is done once. After a failed
    // start the folder is kept.
    if (!m_cleanedUp && !m_startFailed) {
        m_cleanedUp = true;
        m_log.log(QStringLiteral("Excluindo pasta temporária"));
        // The log has to let go of its file before the folder holding it is removed.
        m_log.stopSaving();
        QDir(m_tempFolder).removeRecursively();
    }
    event->accept();
}
