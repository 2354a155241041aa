/*
 * Runs a blocking weighing on a worker thread and reports in the thread this object lives in. The
 * worker stores its result under the mutex and only then queues the closing step, which joins it,
 * clears m_running and emits finished(), so result() is up to date when finished() arrives.
 */
#include "platform/devices/scale/ScaleReadTask.h"

#include "platform/devices/scale/SerialScale.h"

ScaleReadTask::ScaleReadTask(SerialScale& scale, ScaleReadPlan plan, QObject* parent)
    : QObject(parent), m_scale(scale), m_plan(plan)
{
}

ScaleReadTask::~ScaleReadTask()
{
    // Cancelled before joining, or the destructor could wait out the rest of the reading plan.
    m_cancel.cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void ScaleReadTask::start()
{
    if (m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
    m_running = true;
    m_worker = std::thread([this] {
        const ScaleReadProgress report = [this](int attempt, int attempts, const ScaleReading& reading) {
            const QString text = QStringLiteral("Lendo a balança (%1 de %2): %3").arg(attempt).arg(attempts).arg(ScaleReadingText(reading));
            QMetaObject::invokeMethod(this, [this, attempt, attempts, text] { emit progress(attempt, attempts, text); },
                                      Qt::QueuedConnection);
        };
        const ScaleWeighResult r = WeighOnScale(m_scale, m_plan, &m_cancel, report);
        {
            std::lock_guard lock(m_mutex);
            m_result = r;
        }
        QMetaObject::invokeMethod(this, [this] {
            // The worker queues this step as its last act, so the join is short.
            m_worker.join();
            m_running = false;
            emit finished();
        }, Qt::QueuedConnection);
    });
}

void ScaleReadTask::cancel()
{
    m_cancel.cancel();
}

ScaleWeighResult ScaleReadTask::result() const
{
    std::lock_guard lock(m_mutex);
    return m_result;
}
