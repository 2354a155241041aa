#pragma once
// The updater's window "Atualizador de versão": a three-page wizard (welcome,
// update with its step list, progress line and bar, finish) around one UpdateRun on
// its worker thread. Creating it makes the run's work folder and log and reads the
// switches; startFailed() then says whether the program must end. The worker's
// progress arrives as queued signals; its questions block the worker until the
// user answers. Owns the worker; closing removes the work folder. UI thread.

#include "updater/UpdaterConfig.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSwitches.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class UpdateWorker;

class TfrmMain final : public QWidget
{
    Q_OBJECT

public:
    enum Page { WelcomePage = 0, UpdatePage = 1, FinishPage = 2 };

    // How the program is started again: true when it started.
    using StartProgram = std::function<bool(const QString& program, const QString& folder)>;

    // `arguments` without the program's name; the settings from `configPath`;
    // `startProgram` empty: a detached process (tests record instead).
    explicit TfrmMain(const QStringList& arguments, const QString& configPath = UpdaterConfigPath(),
                      StartProgram startProgram = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool startFailed() const { return m_startFailed; }
    QString tempFolder() const { return m_tempFolder; }
    UpdaterLog& log() { return m_log; }
    const UpdaterSwitches& switches() const { return m_switches; }
    int currentPage() const;
    bool workerRunning() const;
    // The run's outcome, once the worker finished.
    bool cancelUpdate() const;
    bool errorUpdate() const;

    // Test hook, before Next: how long the copy waits by itself for the main program.
    void setProgramWaitMs(int ms) { m_programWaitMs = ms; }

    QPushButton* btnNext() const { return m_btnNext; }
    QPushButton* btnBack() const { return m_btnBack; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QPushButton* btnFinish() const { return m_btnFinish; }
    QLabel* lblVersion() const { return m_lblVersion; }
    QLabel* lblProgress() const { return m_lblProgress; }
    QLabel* lblFinish() const { return m_lblFinish; }
    QLabel* stepLine(int step) const { return m_stepText[size_t(step)]; }
    QProgressBar* progressBar() const { return m_progress; }

    // "Atualização cancelada pelo usuário" and the like, immediately repainted.
    void UpdateLabelProgress(const QString& text);

signals:
    void updateFinished();

public slots:
    void btnNextClick();
    void btnCancelClick();
    void btnFinishClick();
    void showLog();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QStringList& arguments, const QString& configPath);
    void buildWindow();
    void showButtons(QWidget* const* visible, int count);
    void enterUpdatePage();
    void enterFinishPage();
    void workerFinished();
    void setStepState(int step, int state);
    void setProgressBar(qint64 maximum, qint64 position);
    void askRetry(const QString& question, bool* answer);
    void showCopyError(const QString& text);

    UpdaterLog m_log;
    UpdaterSwitches m_switches;
    UpdaterConfig m_config;
    QString m_tempFolder;
    bool m_startFailed = false;
    bool m_closeWhenDone = false;
    bool m_cleanedUp = false;
    int m_programWaitMs = 10000;
    StartProgram m_startProgram;
    std::unique_ptr<UpdateWorker> m_worker;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_lblVersion = nullptr;
    std::array<QLabel*, 4> m_stepIcon{};
    std::array<QLabel*, 4> m_stepText{};
    QLabel* m_lblProgress = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_lblFinish = nullptr;
    QPushButton* m_btnFirst = nullptr;
    QPushButton* m_btnLast = nullptr;
    QPushButton* m_btnBack = nullptr;
    QPushButton* m_btnNext = nullptr;
    QPushButton* m_btnFinish = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};
