#include "registrations/TerminalPortTest.h"

#include "platform/devices/serial/SerialPort.h"
#include "platform/devices/serial/SerialPortError.h"

TerminalPortTestResult TestTerminalPort(const SerialSettings& settings)
{
    TerminalPortTestResult r;
    if (settings.port.trimmed().isEmpty()) {
        r.message = QStringLiteral("Informe a porta serial a testar!");
        return r;
    }
    try {
        SerialPort port(settings);
        // What the device sent before the test is not taken for an answer later.
        port.discardInput();
        r.ok = true;
        r.message = QStringLiteral("Porta %1 aberta: %2").arg(port.displayName(), settings.lineText());
    } catch (const SerialPortError& e) {
        r.message = e.message();
    }
    return r;
}
