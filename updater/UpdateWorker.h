#pragma once
// Runs one UpdateRun on a thread of its own and hands everything it shows to the
// window as signals (queued to the window's thread). The copy step's questions and
// error box are signals the window connects with Qt::BlockingQueuedConnection, so
// the worker waits for the answer; unconnected, a question is answered No.
// Owned by the window; lives on its thread while it runs, see start().

#include "updater/UpdateRun.h"
#include "updater/UpdateView.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class UpdateWorker final : public QObject, public UpdateView
{
    Q_OBJECT

public:
    UpdateWorker(const UpdaterSwitches& switches, const UpdaterConfig& config, const QString& tempFolder,
                 UpdaterLog& log);
    ~UpdateWorker() override;

    UpdateRun& run() { return m_run; }

    // Moves the worker to a new thread and starts DoUpdate there; finished() follows.
    // Only one run at a time: false when it already started.
    bool start();
    bool isRunning() const;
    // Waits for the thread to end (the window's close).
    void wait();

    void progressText(const QString& text) override;
    void stepState(int step, UpdateStepState state) override;
    void stepCaption(int step, const QString& caption) override;
    void showProgressBar() override;
    void progressBar(qint64 maximum, qint64 position) override;
    bool askRetry(const QString& question) override;
    void showCopyError(const QString& text) override;

signals:
    void progressTextChanged(const QString& text);
    void stepStateChanged(int step, int state);
    void stepCaptionChanged(int step, const QString& caption);
    void progressBarShown();
    void progressBarChanged(qint64 maximum, qint64 position);
    void retryAsked(const QString& question, bool* answer);
    void copyErrorShown(const QString& text);
    void finished();

private:
    UpdateRun m_run;
    std::unique_ptr<QThread> m_thread;
};
