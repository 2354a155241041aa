/*
 * Waits for input on a descriptor, reads what is there and passes it to a callback on the same
 * thread, until the wait or the read reports an end.
 */
#include "platform/devices/testsupport/DeviceLine.h"

#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/DeviceIo.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

void ServeDeviceLine(int fd, const DeviceCancel& stop, const std::function<void(const QByteArray&)>& received)
{
    constexpr int kIdleWaitMs = 3600 * 1000;
    char buf[4096];
    for (;;) {
        const IoWait w = WaitForDevice(fd, POLLIN, kIdleWaitMs, &stop);
        // An hour without input is no error; the wait simply starts again.
        if (w == IoWait::TimedOut)
            continue;
        if (w != IoWait::Ready)
            return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        received(QByteArray(buf, int(n)));
    }
}
