/*
 * Pairs an atomic flag, which answers isCancelled(), with an eventfd that wakes waits in poll.
 */
#include "platform/devices/serial/DeviceCancel.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

DeviceCancel::DeviceCancel()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

DeviceCancel::~DeviceCancel()
{
    ::close(m_fd);
}

void DeviceCancel::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    // The flag is already set here, so a sleeper woken by this write finds isCancelled() true.
    const std::uint64_t one = 1;
    // The counter only fails to take a value when it is full, and it is then
    // readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

void DeviceCancel::reset()
{
    std::uint64_t value = 0;
    // One read empties the whole counter; non-blocking, it returns at once if nothing was written.
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &value, sizeof value);
    m_cancelled.store(false);
}

bool DeviceCancel::sleep(int ms) const
{
    pollfd pfd{m_fd, POLLIN, 0};
    while (::poll(&pfd, 1, ms) < 0 && errno == EINTR) {
    }
    return isCancelled();
}
