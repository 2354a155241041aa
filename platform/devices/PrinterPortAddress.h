#pragma once
// Where a receipt printer's bytes go, read from the port text of the settings:
//   "COM1" ... "COMn", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/pts/3"
//        a serial line, optionally followed by ":baud,parity,data,stop[,handshake]"
//        ("/dev/ttyUSB0:115200,N,8,1"; 9600,N,8,1 when left out); COMn is /dev/ttyS(n-1)
//        (SerialSettings.h holds the names and the line's form)
//   "/dev/usb/lp0", "/dev/lp0" (any other device)   a printer device, written as it is
//   "host:port" (the port in digits)                 a network printer ("10.0.0.20:9100")
//   "capture" or "capture:name"                      the in-memory capture (PrinterCapture)
//   "file:path" or any other text                    a file, relative to the program folder
// Value type; parse() never throws.

#include "platform/devices/serial/SerialSettings.h"

#include <QString>

#include <optional>

struct PrinterPortAddress {
    enum class Kind { Serial, Device, Tcp, File, Capture };

    Kind kind = Kind::File;
    QString path;      // device or file path, or the capture's name
    QString host;      // Tcp
    quint16 tcpPort = 0;
    SerialSettings serial; // Serial: the port name as given and its line

    // nullopt with the reason (a Portuguese text for the operator) when the text is
    // empty or its serial settings or network port are malformed.
    static std::optional<PrinterPortAddress> parse(const QString& text, QString* error = nullptr);
};
