/*
 * Holds the fixed choice lists and converts between stored forms and SerialSettings. Printer rows
 * go through list positions: numbers are read from the text at the position, enums are cast from
 * the position itself. Scale rows go through exact text lookups, where the index found becomes the
 * enum value. Both ways need the parity, stop bits and handshake lists to keep the order of their
 * enums.
 */
#include "platform/devices/serial/SerialLists.h"

namespace {

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// The position of `text` in `list`, or the first entry's when it is not there.
int positionOr0(const QStringList& list, const QString& text)
{
    const qsizetype i = list.indexOf(text);
    return i < 0 ? 0 : int(i);
}

// The position is the enum value, so parity 2 gives Even. The list serves only as the range check,
// which keeps an out-of-range number from being cast.
template <typename Enum>
void applyPosition(const std::optional<int>& position, const QStringList& list, Enum* out)
{
    if (position && *position >= 0 && *position < list.size())
        *out = Enum(*position);
}

// Here the text at the position counts: baud position 6 is "9600" and stores 9600, while data bits
// position 3 is "8".
void applyNumber(const std::optional<int>& position, const QStringList& list, int* out)
{
    if (position && *position >= 0 && *position < list.size())
        *out = list.at(*position).toInt();
}

} // namespace

const QStringList& SerialPortNameList()
{
    static const QStringList list = [] {
        QStringList l;
        for (int i = 1; i <= 10; ++i)
            l << QStringLiteral("COM%1").arg(i);
        return l;
    }();
    return list;
}

const QStringList& SerialBaudRateList()
{
    static const QStringList list = texts({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                           "38400", "56000", "57600", "115200"});
    return list;
}

const QStringList& SerialDataBitsList()
{
    static const QStringList list = texts({"5", "6", "7", "8"});
    return list;
}

const QStringList& SerialParityList()
{
    static const QStringList list = texts({"None", "Odd", "Even", "Mark", "Space"});
    return list;
}

const QStringList& SerialStopBitsList()
{
    static const QStringList list = texts({"1", "1,5", "2"});
    return list;
}

const QStringList& SerialHandshakeList()
{
    static const QStringList list = texts({"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"});
    return list;
}

SerialSettings SerialSettingsFromPositions(const SerialPositions& row, SerialSettings base)
{
    applyNumber(row.baud, SerialBaudRateList(), &base.baud);
    applyNumber(row.dataBits, SerialDataBitsList(), &base.dataBits);
    applyPosition(row.parity, SerialParityList(), &base.parity);
    applyPosition(row.stopBits, SerialStopBitsList(), &base.stopBits);
    applyPosition(row.handshake, SerialHandshakeList(), &base.handshake);
    // Ticked boxes are applied after the stored handshake and override it: position 3 (DtrDsr)
    // with hardFlow "S" ends as RtsCts. With both boxes at "S" the later one wins, giving XonXoff.
    // An "N" clears nothing.
    if (row.hardFlow == QLatin1String("S"))
        base.setHardFlow(true);
    if (row.softFlow == QLatin1String("S"))
        base.setSoftFlow(true);
    return base;
}

SerialPositions SerialPositionsOf(const SerialSettings& s)
{
    SerialPositions p;
    // A rate such as 230400 passes IsSupportedBaudRate but is not in this list, so indexOf gives
    // -1; read back, that position leaves the base rate in place.
    p.baud = int(SerialBaudRateList().indexOf(QString::number(s.baud)));
    p.dataBits = int(SerialDataBitsList().indexOf(QString::number(s.dataBits)));
    p.parity = int(s.parity);
    p.stopBits = int(s.stopBits);
    p.handshake = int(s.handshake);
    // Both letters derive from the one handshake, so at most one of them is "S".
    p.hardFlow = s.hardFlow() ? QStringLiteral("S") : QStringLiteral("N");
    p.softFlow = s.softFlow() ? QStringLiteral("S") : QStringLiteral("N");
    return p;
}

const QStringList& ScaleBaudRateList()
{
    static const QStringList list = texts({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                           "38400", "56000", "57600"});
    return list;
}

const QStringList& ScaleParityTexts()
{
    static const QStringList list = texts({"none", "odd", "even", "mark", "space"});
    return list;
}

const QStringList& ScaleStopBitsTexts()
{
    static const QStringList list = texts({"s1", "s1,5", "s2"});
    return list;
}

const QStringList& ScaleHandshakeTexts()
{
    return SerialHandshakeList();
}

SerialParity ScaleParityFromText(const QString& text)
{
    // "even" is found at 2 and gives Even; "Even" is not found, falls back to 0 and gives None.
    return SerialParity(positionOr0(ScaleParityTexts(), text));
}

SerialStopBits ScaleStopBitsFromText(const QString& text)
{
    return SerialStopBits(positionOr0(ScaleStopBitsTexts(), text));
}

SerialHandshake ScaleHandshakeFromText(const QString& text)
{
    return SerialHandshake(positionOr0(ScaleHandshakeTexts(), text));
}

QString ScaleParityText(SerialParity parity)
{
    // The enum value is used as an index without a range check, so it must be one of the named
    // enumerators.
    return ScaleParityTexts().at(int(parity));
}

QString ScaleStopBitsText(SerialStopBits stopBits)
{
    return ScaleStopBitsTexts().at(int(stopBits));
}

QString ScaleHandshakeText(SerialHandshake handshake)
{
    return ScaleHandshakeTexts().at(int(handshake));
}
