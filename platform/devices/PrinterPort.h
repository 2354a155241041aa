#pragma once
// One open connection to a receipt printer: a serial line (SerialPort: raw, no
// handshake unless the port text names one), a printer device, a network printer, a file (appended) or the capture.
// Owned by the printer that opened it; closes when destroyed. Opening and writing
// throw PosPrinterError; a write gives up after a bounded wait.

#include "platform/devices/PrinterPortAddress.h"

#include <QByteArray>

#include <memory>

class PrinterPort
{
public:
    virtual ~PrinterPort() = default;
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    virtual void write(const QByteArray& bytes) = 0;

protected:
    PrinterPort() = default;
};

// Throws PosPrinterError when the port cannot be opened (missing device, no right to
// it, a printer that does not answer on the network, settings the line refuses).
std::unique_ptr<PrinterPort> OpenPrinterPort(const PrinterPortAddress& address);
