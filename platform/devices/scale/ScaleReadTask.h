#pragma once
// Weighing without freezing the screen: WeighOnScale runs on a worker thread while
// the form shows progress() and offers a cancel. Signals arrive in the thread
// that owns the task (the UI thread), through its event loop; result() is valid
// once finished() came. The scale is borrowed: it must outlive the task and not be
// touched while the task runs. Destroying a running task cancels it and waits
// for the worker, which a cancel wakes at once. Nothing here throws.

#include "platform/devices/scale/ScaleWeighing.h"

#include "platform/devices/serial/DeviceCancel.h"

#include <QObject>
#include <QString>

#include <mutex>
#include <thread>

class SerialScale;

class ScaleReadTask final : public QObject
{
    Q_OBJECT

public:
    explicit ScaleReadTask(SerialScale& scale, ScaleReadPlan plan = {}, QObject* parent = nullptr);
    ~ScaleReadTask() override;

    // Starts the reads; ignored while they run.
    void start();
    // From any thread; the reads stop as soon as the current wait wakes.
    void cancel();
    bool isRunning() const { return m_running; }
    ScaleWeighResult result() const;

signals:
    // After every read: "Lendo a balança (3 de 11): Peso instável".
    void progress(int attempt, int attempts, const QString& text);
    void finished();

private:
    SerialScale& m_scale;
    const ScaleReadPlan m_plan;
    DeviceCancel m_cancel;
    std::thread m_worker;
    bool m_running = false;
    mutable std::mutex m_mutex;
    ScaleWeighResult m_result;
};
