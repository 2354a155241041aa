/*
 * Turns the bytes arriving on a pseudo terminal into request frames on a background thread, and
 * writes back what the virtual printer answers.
 */
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"

#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/DeviceIo.h"
#include "platform/devices/testsupport/DeviceLine.h"

VirtualFiscalPrinterLine::VirtualFiscalPrinterLine() : m_stop(std::make_unique<DeviceCancel>())
{
    m_thread = std::thread([this] { run(); });
}

VirtualFiscalPrinterLine::~VirtualFiscalPrinterLine()
{
    // Cancel comes first, since the thread serves until told to stop and join() would otherwise
    // wait forever.
    m_stop->cancel();
    m_thread.join();
}

void VirtualFiscalPrinterLine::run()
{
    const int fd = m_pty.deviceDescriptor();
    FiscalFrameReader reader;
    ServeDeviceLine(fd, *m_stop, [&](const QByteArray& bytes) {
        reader.append(bytes);
        // One read may bring several requests or only part of one.
        while (std::optional<FiscalFrame> request = reader.next()) {
            if (const std::optional<FiscalFrame> answer = m_printer.execute(*request))
                WriteToDevice(fd, EncodeFiscalFrame(*answer), 3000, m_stop.get());
        }
    });
}
