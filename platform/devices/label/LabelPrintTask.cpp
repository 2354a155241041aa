/*
 * Sends prepared labels one by one from a worker thread and reports back through calls queued to
 * the owner's thread. The count and the error text are shared under the mutex; the running flag is
 * touched only by the owner's thread.
 */
#include "platform/devices/label/LabelPrintTask.h"

#include "platform/devices/label/LabelPrinter.h"

LabelPrintTask::LabelPrintTask(LabelPrinter& printer, std::vector<LabelPrintJob> jobs, QObject* parent)
    : QObject(parent), m_printer(printer), m_jobs(std::move(jobs))
{
}

LabelPrintTask::~LabelPrintTask()
{
    m_cancel.cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void LabelPrintTask::start()
{
    if (m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
    m_running = true;
    {
        std::lock_guard lock(m_mutex);
        m_printed = 0;
        m_error.clear();
    }
    m_worker = std::thread([this] {
        const int total = int(m_jobs.size());
        // A printer error or a cancel ends the loop early, and the closing call below is queued in
        // either case.
        for (int i = 0; i < total && !m_cancel.isCancelled(); ++i) {
            try {
                m_printer.send(m_jobs[size_t(i)].bytes);
            } catch (const LabelPrinterError& e) {
                std::lock_guard lock(m_mutex);
                m_error = e.message();
                break;
            }
            {
                std::lock_guard lock(m_mutex);
                m_printed = i + 1;
            }
            const QString text = QStringLiteral("Imprimindo etiquetas (%1 de %2)").arg(i + 1).arg(total);
            QMetaObject::invokeMethod(this, [this, i, total, text] { emit progress(i + 1, total, text); }, Qt::QueuedConnection);
            // No pause after the last label; a sleep cut short by cancel() returns true.
            if (m_jobs[size_t(i)].pauseMs > 0 && i + 1 < total && m_cancel.sleep(m_jobs[size_t(i)].pauseMs))
                break;
        }
        QMetaObject::invokeMethod(this, [this] {
            // Joined before the flag drops, so a finished() handler may call start() again.
            m_worker.join();
            m_running = false;
            emit finished();
        }, Qt::QueuedConnection);
    });
}

void LabelPrintTask::cancel()
{
    m_cancel.cancel();
}

int LabelPrintTask::printed() const
{
    std::lock_guard lock(m_mutex);
    return m_printed;
}

QString LabelPrintTask::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
