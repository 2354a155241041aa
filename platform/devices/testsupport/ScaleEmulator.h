#pragma once
// A counter scale on a pseudo terminal, for tests: it waits for the request byte
// (ENQ unless told otherwise) and answers each request with the next of its
// answers, the last one repeating: a weight framed STX digits ETX, the scale's
// status fields (IIIII unstable, NNNNN negative, SSSSS overload), silence, or any
// bytes at all. Other bytes it receives are ignored, as a scale does. Written from
// the device's side on its own, so tests check the driver against the wire rather
// than against itself. Owned by the test; the answering runs on a thread of its
// own, stopped by the destructor; the setters are thread-safe.

#include "platform/devices/testsupport/PseudoTerminal.h"

#include "platform/base/Money.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class DeviceCancel;

class ScaleEmulator final
{
public:
    struct Answer {
        bool silent = false;
        QByteArray bytes;
    };
    // `kilograms` in thousandths, zero-padded to `digits`.
    static Answer weight(Money kilograms, int digits = 5);
    static Answer unstable(int digits = 5);
    static Answer negative(int digits = 5);
    static Answer overload(int digits = 5);
    static Answer silence();
    static Answer bytes(const QByteArray& bytes);

    explicit ScaleEmulator(char request = '\x05');
    ~ScaleEmulator();
    ScaleEmulator(const ScaleEmulator&) = delete;
    ScaleEmulator& operator=(const ScaleEmulator&) = delete;

    // The port name the scale is attached to.
    const QString& port() const { return m_pty.path(); }
    // For stray bytes on the line and for the line settings; reading from it or
    // unplugging it would take the line from under the answering thread.
    PseudoTerminal& terminal() { return m_pty; }

    // One answer per request from now on; the last repeats. Silent until set.
    void setAnswers(const QList<Answer>& answers);
    // Requests received so far.
    int requests() const { return m_requests.load(); }

private:
    void run();

    PseudoTerminal m_pty;
    const char m_request;
    std::mutex m_mutex;
    QList<Answer> m_answers;
    std::atomic<int> m_requests{0};
    std::unique_ptr<DeviceCancel> m_stop;
    std::thread m_thread;
};
