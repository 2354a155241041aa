#pragma once
// One open serial line: the device behind the settings' port name, in raw mode
// (no echo, no line editing, no character translation) with the settings' rate,
// framing and handshake. Opening never waits for a modem line, every read and
// write is bounded by the time it is given and a DeviceCancel ends a wait at once.
// Owns its descriptor and closes it when destroyed; one thread at a time. Opening,
// configuring and a failing line throw SerialPortError with a Portuguese text.

#include "platform/devices/serial/SerialSettings.h"

#include <QByteArray>
#include <QString>

class DeviceCancel;

class SerialPort final
{
public:
    explicit SerialPort(const SerialSettings& settings);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const SerialSettings& settings() const { return m_settings; }
    // The Linux device that was opened.
    const QString& device() const { return m_device; }
    // The port as the messages name it: "COM2 (/dev/ttyS1)" or the device.
    const QString& displayName() const { return m_displayName; }
    int descriptor() const { return m_fd; }

    // false when the bytes were not all taken within timeoutMs of the last progress
    // (a handshake holding the line) or the wait was cancelled; throws when the
    // line failed.
    bool write(const QByteArray& bytes, int timeoutMs, const DeviceCancel* cancel = nullptr);
    // Waits up to timeoutMs for input and returns what is there (at most maxBytes);
    // empty when the time ran out or the wait was cancelled. Throws when the line
    // failed (a USB adapter pulled out).
    QByteArray read(int timeoutMs, const DeviceCancel* cancel = nullptr, qsizetype maxBytes = 4096);
    // Drops what arrived and was not read, so an answer is not taken from an
    // earlier request.
    void discardInput();

private:
    void configure();

    SerialSettings m_settings;
    QString m_device;
    QString m_displayName;
    int m_fd = -1;
    // The last write gave up with bytes still queued.
    bool m_stuck = false;
};
