#pragma once
// Printing labels without freezing the screen: the labels, already turned into
// bytes, go to the printer one print at a time on a worker thread, with the pause
// a print asks for after it (the printer's buffer is small). Signals arrive in the
// owner's thread; cancel() stops before the next print and ends a pause at once.
// The printer is borrowed and must be active, outlive the task and not be touched
// while the task runs. Destroying a running task cancels it and waits.

#include "platform/devices/serial/DeviceCancel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <mutex>
#include <thread>
#include <vector>

class LabelPrinter;

struct LabelPrintJob {
    QByteArray bytes;
    int pauseMs = 0; // after the bytes went out
};

class LabelPrintTask final : public QObject
{
    Q_OBJECT

public:
    LabelPrintTask(LabelPrinter& printer, std::vector<LabelPrintJob> jobs, QObject* parent = nullptr);
    ~LabelPrintTask() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    // Once finished(): how many prints went out, and the printer's error if one stopped it.
    int printed() const;
    QString error() const;
    bool cancelled() const { return m_cancel.isCancelled(); }

signals:
    // After every print: "Imprimindo etiquetas (2 de 5)".
    void progress(int done, int total, const QString& text);
    void finished();

private:
    LabelPrinter& m_printer;
    std::vector<LabelPrintJob> m_jobs;
    DeviceCancel m_cancel;
    std::thread m_worker;
    bool m_running = false;
    mutable std::mutex m_mutex;
    int m_printed = 0;
    QString m_error;
};
