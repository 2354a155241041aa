#include "platform/devices/serial/SerialPort.h"

#include "platform/devices/serial/CustomBaudRate.h"
#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/DeviceIo.h"
#include "platform/devices/serial/SerialPortError.h"
#include "platform/devices/serial/SerialTermios.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

SerialPort::SerialPort(const SerialSettings& settings)
    : m_settings(settings)
{
    QString error;
    const std::optional<QString> device = SerialDevicePath(settings.port, &error);
    if (!device)
        throw SerialPortError(error);
    if (const std::optional<QString> bad = settings.check())
        throw SerialPortError(*bad);
    m_device = *device;
    const QString port = settings.port.trimmed();
    m_displayName = port == m_device ? m_device : QStringLiteral("%1 (%2)").arg(port.toUpper(), m_device);
    m_fd = OpenDeviceDescriptor(m_device, O_RDWR);
    if (m_fd < 0)
        throw SerialPortError(DeviceOpenFailureText(m_displayName, errno));
    try {
        configure();
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

SerialPort::~SerialPort()
{
    // Closing waits for queued output to go out; on a line that stopped taking
    // bytes that wait is the driver's (half a minute), so what is stuck is dropped.
    if (m_stuck)
        ::tcflush(m_fd, TCOFLUSH);
    ::close(m_fd);
}

void SerialPort::configure()
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        throw SerialPortError(QStringLiteral("A porta %1 não é uma porta serial: %2").arg(m_displayName, SystemErrorText(errno)));
    const bool classicRate = SetLineFlags(&tio, m_settings);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        throw SerialPortError(QStringLiteral("A porta %1 recusou a configuração serial: %2").arg(m_displayName, SystemErrorText(errno)));
    int error = 0;
    if (!classicRate && !SetCustomBaudRate(m_fd, m_settings.baud, &error))
        throw SerialPortError(QStringLiteral("A porta %1 recusou a velocidade %2: %3").arg(m_displayName).arg(m_settings.baud).arg(SystemErrorText(error)));
    // The kernel has no DTR/DSR flow control: DTR is raised so the device sends,
    // and the line runs without waiting on DSR. Lines without modem signals (a
    // pseudo terminal) refuse the request, which changes nothing for them.
    if (m_settings.handshake == SerialHandshake::DtrDsr) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(m_fd, TIOCMBIS, &lines);
    }
    ::tcflush(m_fd, TCIOFLUSH);
}

bool SerialPort::write(const QByteArray& bytes, int timeoutMs, const DeviceCancel* cancel)
{
    int error = 0;
    switch (WriteToDevice(m_fd, bytes, timeoutMs, cancel, &error)) {
    case IoWait::Ready:
        m_stuck = false;
        return true;
    case IoWait::TimedOut:
    case IoWait::Cancelled:
        m_stuck = true;
        return false;
    case IoWait::Failed:
        break;
    }
    throw SerialPortError(QStringLiteral("Falha ao enviar dados pela porta %1: %2").arg(m_displayName, SystemErrorText(error)));
}

QByteArray SerialPort::read(int timeoutMs, const DeviceCancel* cancel, qsizetype maxBytes)
{
    int error = 0;
    const IoWait w = WaitForDevice(m_fd, POLLIN, timeoutMs, cancel, &error);
    if (w == IoWait::TimedOut || w == IoWait::Cancelled)
        return QByteArray();
    if (w == IoWait::Ready) {
        QByteArray buffer(maxBytes, Qt::Uninitialized);
        const ssize_t n = ::read(m_fd, buffer.data(), size_t(maxBytes));
        if (n > 0) {
            buffer.truncate(n);
            return buffer;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return QByteArray();
        // Ready with nothing to read is a hang-up.
        error = n < 0 ? errno : EIO;
    }
    const QString reason = error == EIO ? QStringLiteral("o dispositivo foi desconectado") : SystemErrorText(error);
    throw SerialPortError(QStringLiteral("A porta %1 deixou de responder: %2").arg(m_displayName, reason));
}

void SerialPort::discardInput()
{
    ::tcflush(m_fd, TCIFLUSH);
}
