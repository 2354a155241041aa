#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"

#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/DeviceIo.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

VirtualFiscalPrinterLine::VirtualFiscalPrinterLine() : m_stop(std::make_unique<DeviceCancel>())
{
    m_thread = std::thread([this] { run(); });
}

VirtualFiscalPrinterLine::~VirtualFiscalPrinterLine()
{
    m_stop->cancel();
    m_thread.join();
}

void VirtualFiscalPrinterLine::run()
{
    const int fd = m_pty.deviceDescriptor();
    FiscalFrameReader reader;
    char buf[4096];
    for (;;) {
        const IoWait w = WaitForDevice(fd, POLLIN, 3600 * 1000, m_stop.get());
        if (w == IoWait::TimedOut)
            continue;
        if (w != IoWait::Ready)
            return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        reader.append(QByteArray(buf, int(n)));
        while (std::optional<FiscalFrame> request = reader.next()) {
            if (const std::optional<FiscalFrame> answer = m_printer.execute(*request))
                WriteToDevice(fd, EncodeFiscalFrame(*answer), 3000, m_stop.get());
        }
    }
}
