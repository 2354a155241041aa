/*
 * Classifies the operator's port text by trying one form after another; the first that fits
 * decides the kind, and whatever fits none is a file path. The order matters: the prefixes come
 * before the network pattern, which "file:9100" would also match, and tty names before the general
 * /dev/ test.
 */
#include "platform/devices/PrinterPortAddress.h"

#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// error may be null, the default in parse(), when the caller does not want the reason.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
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
        // "capture:" has 8 characters, so "capture:test" gives "test", while plain "capture" is
        // shorter and gives an empty name.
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
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // "COM1:9600,N,8,1" splits into the name "COM1" and the line "9600,N,8,1".
    const QString name = colon < 0 ? text : text.left(colon);
    if (const std::optional<QString> device = SerialDevicePath(name)) {
        a.kind = Kind::Serial;
        a.path = *device;
        a.serial.port = name;
        const QString line = colon < 0 ? QString() : text.mid(colon + 1);
        // "COM1:" with nothing after the colon keeps the default line settings, like "COM1" alone.
        if (!line.isEmpty() && !a.serial.parseLine(line, error))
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
        // ok is false when the digits overflow a uint. "printer:70000" is refused here and does
        // not fall through to become a file name.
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
