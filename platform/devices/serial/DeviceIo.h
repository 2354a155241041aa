#pragma once
// Bounded waits and writes on a device descriptor, shared by the serial lines and
// the printer devices: no call here blocks longer than the time it is given, and a
// DeviceCancel ends a wait at once. Opening failures are put into the operator's
// words. Free functions; none throws.

#include <QByteArray>
#include <QString>

class DeviceCancel;

enum class IoWait { Ready, TimedOut, Cancelled, Failed };

// Waits for `events` (POLLIN, POLLOUT) on fd. Ready also when the other side hung
// up or the descriptor failed, so the next read or write reports it. Failed only
// when poll itself failed (*error holds errno).
IoWait WaitForDevice(int fd, short events, int timeoutMs, const DeviceCancel* cancel = nullptr, int* error = nullptr);

// Writes every byte; each wait for the device to take more lasts at most
// timeoutMs. Failed with errno in *error when a write fails.
IoWait WriteToDevice(int fd, const QByteArray& bytes, int timeoutMs, const DeviceCancel* cancel = nullptr,
                     int* error = nullptr);

// open(2) of a device without becoming its controlling terminal and without
// waiting for a modem line (O_NONBLOCK): -1 with errno set on failure.
int OpenDeviceDescriptor(const QString& path, int accessMode);

// "Não foi possível abrir a porta NAME: reason", the reason in Portuguese for the
// failures a shop meets (missing port, no right to it, in use, nothing attached).
QString DeviceOpenFailureText(const QString& name, int error);

// The system's text for errno, as a last resort.
QString SystemErrorText(int error);
