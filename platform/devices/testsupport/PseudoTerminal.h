#pragma once
// A pseudo terminal standing in for a serial device in tests: path() is a tty that
// code under test opens as its port (a port name for SerialSettings), and this
// object is the device's end of the cable. It also keeps the port side open, so
// the line settings survive between opens and the device end never reads a
// hang-up while nothing is attached. Owned by the test; one thread at a time;
// the constructor and write() throw TivraError when the system gives no terminal
// or the line is gone.

#include "platform/devices/serial/SerialSettings.h"

#include <QByteArray>
#include <QString>

class PseudoTerminal final
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The port side, "/dev/pts/N".
    const QString& path() const { return m_path; }
    // The device side, for a thread of the test's own that plays the device.
    int deviceDescriptor() const { return m_master; }

    void write(const QByteArray& bytes);
    // What the port side sent: reads until `count` bytes arrived or no byte came
    // for timeoutMs.
    QByteArray read(qsizetype count, int timeoutMs = 3000);

    // The line as the port side last set it. Pseudo terminals keep the rate, the
    // stop bits, the handshake and the raw mode, but always run eight data bits
    // without parity, so those two are not reported.
    struct Line {
        int baud = 0;
        SerialStopBits stopBits = SerialStopBits::One;
        bool rtsCts = false;
        bool xonXoff = false;
        bool raw = false;
    };
    Line line() const;

    // The device goes away: both ends close, and the port side reads a hang-up.
    void unplug();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
