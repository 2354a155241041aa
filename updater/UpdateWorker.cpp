/*
 * Runs the update on its own thread and passes the run's view calls on as signals. The constructor
 * gives the run this object as its view, start() launches DoUpdate, and finished() is emitted from
 * the worker thread as its last act.
 */
#include "updater/UpdateWorker.h"

UpdateWorker::UpdateWorker(const UpdaterSwitches& switches, const UpdaterConfig& config, const QString& tempFolder,
                           UpdaterLog& log)
    : m_run(switches, config, tempFolder, log, *this)
{
}

UpdateWorker::~UpdateWorker()
{
    // Destroying a QThread that still runs aborts the program, so the thread must end first.
    wait();
}

bool UpdateWorker::start()
{
    if (m_thread)
        return false;
    m_thread.reset(QThread::create([this] {
        m_run.DoUpdate();
        emit finished();
    }));
    m_thread->start();
    return true;
}

bool UpdateWorker::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void UpdateWorker::wait()
{
    if (!m_thread)
        return;
    m_thread->wait();
    m_thread.reset();
}

void UpdateWorker::progressText(const QString& text)
{
    emit progressTextChanged(text);
}

void UpdateWorker::stepState(int step, UpdateStepState state)
{
    emit stepStateChanged(step, int(state));
}

void UpdateWorker::stepCaption(int step, const QString& caption)
{
    emit stepCaptionChanged(step, caption);
}

void UpdateWorker::showProgressBar()
{
    emit progressBarShown();
}

void UpdateWorker::progressBar(qint64 maximum, qint64 position)
{
    emit progressBarChanged(maximum, position);
}

bool UpdateWorker::askRetry(const QString& question)
{
    // Stays false, a No, unless a connected slot writes through the pointer before emit returns.
    bool answer = false;
    emit retryAsked(question, &answer);
    return answer;
}

void UpdateWorker::showCopyError(const QString& text)
{
    emit copyErrorShown(text);
}
