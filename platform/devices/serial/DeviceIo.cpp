/*
 * Opens device descriptors, waits on them with poll and writes to them in full. WriteToDevice
 * alternates WaitForDevice with partial writes until no bytes are left, passing on whatever ended
 * the wait early. A cancel request is polled next to the device, so one system call watches both.
 */
#include "platform/devices/serial/DeviceIo.h"

#include "platform/devices/serial/DeviceCancel.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

IoWait WaitForDevice(int fd, short events, int timeoutMs, const DeviceCancel* cancel, int* error)
{
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        if (cancel && cancel->isCancelled())
            return IoWait::Cancelled;
        pollfd fds[2] = {{fd, events, 0}, {cancel ? cancel->waitHandle() : -1, POLLIN, 0}};
        // The remaining time is taken anew on each pass, so a wait of 500 ms interrupted by a
        // signal after 200 continues for about 300.
        const int ready = ::poll(fds, cancel ? 2 : 1, int(deadline.remainingTime()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = errno;
            return IoWait::Failed;
        }
        // Tested before the device's own events: when both are ready, the cancel wins.
        if (cancel && (fds[1].revents & POLLIN))
            return IoWait::Cancelled;
        if (fds[0].revents != 0)
            return IoWait::Ready;
        if (deadline.hasExpired())
            return IoWait::TimedOut;
    }
}

IoWait WriteToDevice(int fd, const QByteArray& bytes, int timeoutMs, const DeviceCancel* cancel, int* error)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Each pass gets the full timeoutMs again, so the limit applies to a stall, not to the
        // whole transfer. An empty array skips the loop and returns Ready.
        const IoWait w = WaitForDevice(fd, POLLOUT, timeoutMs, cancel, error);
        if (w != IoWait::Ready)
            return w;
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // The descriptor may be non-blocking and refuse bytes even after poll; waiting again
            // loses nothing, as p and left have not moved.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (error)
                *error = errno;
            return IoWait::Failed;
        }
        p += n;
        left -= n;
    }
    return IoWait::Ready;
}

int OpenDeviceDescriptor(const QString& path, int accessMode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::open(name.constData(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

QString DeviceOpenFailureText(const QString& name, int error)
{
    QString reason;
    switch (error) {
    case ENOENT:
        reason = QStringLiteral("porta inexistente");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("sem permissão de acesso");
        break;
    case EBUSY:
        reason = QStringLiteral("porta em uso por outro programa");
        break;
    case EIO:
    case ENXIO:
    case ENODEV:
        reason = QStringLiteral("nenhum dispositivo responde nesta porta");
        break;
    default:
        reason = SystemErrorText(error);
        break;
    }
    return QStringLiteral("Não foi possível abrir a porta %1: %2").arg(name, reason);
}

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
