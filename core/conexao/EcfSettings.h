#pragma once
// The fiscal-printer component held by the connection module for the terminal
// settings' serial-port test: the device and its port, and its log file. Value type.

#include <QString>

struct EcfSettings {
    int model = 0;
    QString port;
    int baud = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    int handshake = 0;
    int timeout = 3;
    QString logFile = QStringLiteral("ecf.log");
};
