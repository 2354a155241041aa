#pragma once
// The serial dialog's port test: the terminal's fiscal-printer line is opened with
// the settings on screen (rate, framing, handshake), which is what the point of sale
// does before it talks to the device, and closed again. Opening never waits on a
// modem line, so a port that does not exist, is busy or may not be opened answers at
// once with the serial layer's message. UI thread; never throws.

#include "platform/devices/serial/SerialSettings.h"

#include <QString>

struct TerminalPortTestResult {
    bool ok = false;
    // For the user: "Porta COM1 (/dev/ttyS0) aberta: 9600,N,8,1", or why it failed.
    QString message;
};

TerminalPortTestResult TestTerminalPort(const SerialSettings& settings);
