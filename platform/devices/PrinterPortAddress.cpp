#include "platform/devices/PrinterPortAddress.h"

#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The rates the serial lists offer that the kernel's fixed rate table also has.
bool supportedBaud(int baud)
{
    static constexpr int rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    for (int r : rates)
        if (r == baud)
            return true;
    return false;
}

bool parseSerialSettings(const QString& text, PrinterPortAddress::SerialSettings* out, QString* error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    const QString invalid = QStringLiteral("Configuração serial inválida: \"%1\" (use velocidade,paridade,dados,parada, ex. 9600,N,8,1)").arg(text);
    if (parts.size() != 4)
        return fail(error, invalid);
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok)
        return fail(error, invalid);
    if (!supportedBaud(baud))
        return fail(error, QStringLiteral("Velocidade serial não suportada: %1").arg(baud));
    const QString parity = parts[1].trimmed().toUpper();
    if (parity.isEmpty() || !QStringLiteral("NOEMS").contains(parity.at(0)))
        return fail(error, invalid);
    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8)
        return fail(error, invalid);
    const QString stop = parts[3].trimmed();
    PrinterPortAddress::StopBits stopBits;
    if (stop == QLatin1String("1"))
        stopBits = PrinterPortAddress::StopBits::One;
    else if (stop == QLatin1String("1.5"))
        stopBits = PrinterPortAddress::StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        stopBits = PrinterPortAddress::StopBits::Two;
    else
        return fail(error, invalid);
    out->baud = baud;
    out->parity = parity.at(0).toLatin1();
    out->dataBits = data;
    out->stopBits = stopBits;
    return true;
}

bool isSerialDevice(const QString& path)
{
    return path.startsWith(QLatin1String("/dev/tty")) || path.startsWith(QLatin1String("/dev/pts/"));
}

} // namespace

std::optional<PrinterPortAddress> PrinterPortAddress::parse(const QString& input, QString* error)
{
    const QString text = input.trimmed();
    PrinterPortAddress a;
    if (text.isEmpty()) {
        fail(error, QStringLiteral("Porta da impressora não informada"));
        return std::nullopt;
    }

    if (text.compare(QLatin1String("capture"), Qt::CaseInsensitive) == 0
        || text.startsWith(QLatin1String("capture:"), Qt::CaseInsensitive)) {
        a.kind = Kind::Capture;
        a.path = text.mid(8);
        return a;
    }
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        a.kind = Kind::File;
        a.path = text.mid(5);
        if (a.path.isEmpty()) {
            fail(error, QStringLiteral("Porta da impressora não informada"));
            return std::nullopt;
        }
        if (QDir::isRelativePath(a.path))
            a.path = ProgramFile(a.path);
        return a;
    }

    // Serial: COMn or a tty device, each with optional line settings after a colon.
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]?)(?::(.*))?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comPort.match(text);
    QString device, settings;
    bool serial = false;
    if (com.hasMatch()) {
        device = QStringLiteral("/dev/ttyS%1").arg(com.captured(1).toInt() - 1);
        settings = com.captured(2);
        serial = true;
    } else if (isSerialDevice(text)) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        device = colon < 0 ? text : text.left(colon);
        settings = colon < 0 ? QString() : text.mid(colon + 1);
        serial = true;
    }
    if (serial) {
        a.kind = Kind::Serial;
        a.path = device;
        if (!settings.isEmpty() && !parseSerialSettings(settings, &a.serial, error))
            return std::nullopt;
        return a;
    }

    if (text.startsWith(QLatin1String("/dev/"))) {
        a.kind = Kind::Device;
        a.path = text;
        return a;
    }

    // host:port, the host neither a path nor a Windows drive letter.
    static const QRegularExpression network(QStringLiteral("^([^/\\\\:\\s]{2,}):([0-9]+)$"));
    const QRegularExpressionMatch net = network.match(text);
    if (net.hasMatch()) {
        bool ok = false;
        const uint port = net.captured(2).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            fail(error, QStringLiteral("Porta de rede inválida: %1").arg(text));
            return std::nullopt;
        }
        a.kind = Kind::Tcp;
        a.host = net.captured(1);
        a.tcpPort = quint16(port);
        return a;
    }

    a.kind = Kind::File;
    a.path = QDir::isRelativePath(text) ? ProgramFile(text) : text;
    return a;
}
