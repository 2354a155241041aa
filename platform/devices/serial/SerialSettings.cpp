/*
 * Turns serial settings into text and back, and maps port names to device paths. lineText and
 * parseLine share one handshake table, so what one writes the other reads. parseLine and check use
 * the same rate test and the same data bits range. Failures come back as a return value, with a
 * message where the caller gave somewhere to put it.
 */
#include "platform/devices/serial/SerialSettings.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Returns false in every case, so a parser can store the reason and leave in one statement; a null
// error drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

struct HandshakeName {
    SerialHandshake handshake;
    const char* text;
};

// None has no entry, so lineText adds no fifth part for it and parseLine accepts its name
// separately. The texts must stay in upper case, because parseLine converts its input before
// comparing.
constexpr HandshakeName kHandshakeNames[] = {
    {SerialHandshake::XonXoff, "XON/XOFF"},
    {SerialHandshake::RtsCts, "RTS/CTS"},
    {SerialHandshake::DtrDsr, "DTR/DSR"},
};

QChar parityLetter(SerialParity p)
{
    switch (p) {
    case SerialParity::Odd: return QLatin1Char('O');
    case SerialParity::Even: return QLatin1Char('E');
    case SerialParity::Mark: return QLatin1Char('M');
    case SerialParity::Space: return QLatin1Char('S');
    case SerialParity::None: break;
    }
    return QLatin1Char('N');
}

} // namespace

void SerialSettings::setHardFlow(bool on)
{
    // Unticking clears the handshake only if it is this box's own, so XonXoff or DtrDsr survives
    // setHardFlow(false).
    if (on)
        handshake = SerialHandshake::RtsCts;
    else if (handshake == SerialHandshake::RtsCts)
        handshake = SerialHandshake::None;
}

void SerialSettings::setSoftFlow(bool on)
{
    if (on)
        handshake = SerialHandshake::XonXoff;
    else if (handshake == SerialHandshake::XonXoff)
        handshake = SerialHandshake::None;
}

QString SerialSettings::lineText() const
{
    QString stop = QStringLiteral("1");
    if (stopBits == SerialStopBits::OneAndHalf)
        stop = QStringLiteral("1.5");
    else if (stopBits == SerialStopBits::Two)
        stop = QStringLiteral("2");
    // 19200 baud, even parity, 7 data bits, two stop bits and RtsCts give "19200,E,7,2,RTS/CTS".
    QString text = QStringLiteral("%1,%2,%3,%4").arg(baud).arg(parityLetter(parity)).arg(dataBits).arg(stop);
    for (const HandshakeName& h : kHandshakeNames)
        if (h.handshake == handshake)
            text += QLatin1Char(',') + QLatin1String(h.text);
    return text;
}

QString SerialSettings::portText() const
{
    return port + QLatin1Char(':') + lineText();
}

bool SerialSettings::parseLine(const QString& text, QString* error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    const QString invalid = QStringLiteral("Configuração serial inválida: \"%1\" (use velocidade,paridade,dados,parada, ex. 9600,N,8,1)").arg(text);
    if (parts.size() != 4 && parts.size() != 5)
        return fail(error, invalid);
    bool ok = false;
    const int rate = parts[0].trimmed().toInt(&ok);
    if (!ok)
        return fail(error, invalid);
    if (!IsSupportedBaudRate(rate))
        return fail(error, QStringLiteral("Velocidade serial não suportada: %1").arg(rate));
    const QString parityText = parts[1].trimmed().toUpper();
    if (parityText.isEmpty())
        return fail(error, invalid);
    SerialParity p;
    // Only the first letter decides, so "even" reads as E. A character outside Latin-1 becomes 0
    // and ends in the default case.
    switch (parityText.at(0).toLatin1()) {
    case 'N': p = SerialParity::None; break;
    case 'O': p = SerialParity::Odd; break;
    case 'E': p = SerialParity::Even; break;
    case 'M': p = SerialParity::Mark; break;
    case 'S': p = SerialParity::Space; break;
    default: return fail(error, invalid);
    }
    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8)
        return fail(error, invalid);
    // The half stop bit needs a point, since the comma separates parts: "9600,N,8,1,5" splits into
    // five, and its "5" is then rejected as a handshake.
    const QString stop = parts[3].trimmed();
    SerialStopBits s;
    if (stop == QLatin1String("1"))
        s = SerialStopBits::One;
    else if (stop == QLatin1String("1.5"))
        s = SerialStopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        s = SerialStopBits::Two;
    else
        return fail(error, invalid);
    SerialHandshake h = SerialHandshake::None;
    if (parts.size() == 5) {
        const QString name = parts[4].trimmed().toUpper();
        bool known = name == QLatin1String("NENHUM");
        for (const HandshakeName& n : kHandshakeNames) {
            if (name == QLatin1String(n.text)) {
                h = n.handshake;
                known = true;
            }
        }
        if (!known)
            return fail(error, invalid);
    }
    // The fields are assigned only after every part has passed, so a failed parse leaves the
    // settings as they were.
    baud = rate;
    parity = p;
    dataBits = data;
    stopBits = s;
    handshake = h;
    return true;
}

std::optional<QString> SerialSettings::check() const
{
    if (!IsSupportedBaudRate(baud))
        return QStringLiteral("Velocidade serial não suportada: %1").arg(baud);
    if (dataBits < 5 || dataBits > 8)
        return QStringLiteral("Bits de dados inválidos: %1 (use 5 a 8)").arg(dataBits);
    return std::nullopt;
}

bool operator==(const SerialSettings& a, const SerialSettings& b)
{
    // Ports are compared as plain text: "COM1" and "com1" differ here although both map to the
    // same device.
    return a.port == b.port && a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity
        && a.stopBits == b.stopBits && a.handshake == b.handshake && a.timeoutMs == b.timeoutMs;
}

bool IsSupportedBaudRate(int baud)
{
    static constexpr int rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 230400};
    for (int r : rates)
        if (r == baud)
            return true;
    return false;
}

std::optional<QString> SerialDevicePath(const QString& portName, QString* error)
{
    const QString name = portName.trimmed();
    // One or two digits without a leading zero: COM12 becomes /dev/ttyS11, while COM0, COM01 and
    // COM100 do not match.
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]?)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comPort.match(name);
    if (com.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(com.captured(1).toInt() - 1);
    // The prefixes are 8 and 9 characters long, so the size tests refuse a bare prefix with no
    // device after it. Whether the device exists is not looked at.
    if ((name.startsWith(QLatin1String("/dev/tty")) && name.size() > 8)
        || (name.startsWith(QLatin1String("/dev/pts/")) && name.size() > 9))
        return name;
    if (error) {
        *error = name.isEmpty() ? QStringLiteral("Porta serial não informada")
                                : QStringLiteral("Porta serial inválida: \"%1\" (use COM1 a COM99 ou um dispositivo /dev/tty...)").arg(name);
    }
    return std::nullopt;
}

bool IsSerialPortName(const QString& portName)
{
    return SerialDevicePath(portName).has_value();
}
