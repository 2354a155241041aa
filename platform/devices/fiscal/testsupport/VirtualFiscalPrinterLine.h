#pragma once
// Test support: the virtual fiscal printer attached to a pseudo terminal, answering
// each request frame that arrives on the line from a thread of its own (and staying
// silent when told to). port() is the port the driver under test opens. Owned by the
// test; the destructor stops the thread; printer() is thread-safe.

#include "platform/devices/fiscal/VirtualFiscalPrinter.h"
#include "platform/devices/testsupport/PseudoTerminal.h"

#include <memory>
#include <thread>

class DeviceCancel;

class VirtualFiscalPrinterLine final
{
public:
    VirtualFiscalPrinterLine();
    ~VirtualFiscalPrinterLine();
    VirtualFiscalPrinterLine(const VirtualFiscalPrinterLine&) = delete;
    VirtualFiscalPrinterLine& operator=(const VirtualFiscalPrinterLine&) = delete;

    const QString& port() const { return m_pty.path(); }
    VirtualFiscalPrinter& printer() { return m_printer; }
    PseudoTerminal& terminal() { return m_pty; }

private:
    void run();

    PseudoTerminal m_pty;
    VirtualFiscalPrinter m_printer;
    std::unique_ptr<DeviceCancel> m_stop;
    std::thread m_thread;
};
