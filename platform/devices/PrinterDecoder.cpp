/*
 * Turns the bytes sent to a printer back into text lines, setup entries and named commands.
 * Decoder::run() walks the bytes once with m_i, gathers printable ones into m_line and passes
 * control bytes to the parser of the model; the parsers share common() for sequences the families
 * have alike. A parser either consumes a whole command and moves m_i past it, or returns false
 * with m_i untouched, and then one byte is reported as raw. Styles and alignment are reported only
 * when they change, so the result depends on the state tracked since the last reset.
 */
#include "platform/devices/PrinterDecoder.h"

#include "platform/devices/Cp850.h"
#include "platform/devices/PosPrinterSettings.h"

#include <algorithm>

// The decoder is written from the command references on its own, not from the
// command sets that emit the bytes, so a wrong byte in either shows up in the tests.

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char GS = 0x1D;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char SI = 0x0F;
constexpr unsigned char DC2 = 0x12;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char DC1 = 0x11;
constexpr unsigned char CR = 0x0D;

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' '));
}

// The two number ranges stand for the two GS k forms: 2 and 67 both mean EAN13. An unlisted number
// keeps its value in the name, such as TYPE80.
QString escPosSymbology(int m)
{
    switch (m) {
    case 0: case 65: return QStringLiteral("UPCA");
    case 1: case 66: return QStringLiteral("UPCE");
    case 2: case 67: return QStringLiteral("EAN13");
    case 3: case 68: return QStringLiteral("EAN8");
    case 4: case 69: return QStringLiteral("CODE39");
    case 5: case 70: return QStringLiteral("ITF");
    case 6: case 71: return QStringLiteral("CODABAR");
    case 72: return QStringLiteral("CODE93");
    case 73: return QStringLiteral("CODE128");
    default: return QStringLiteral("TYPE%1").arg(m);
    }
}

QString darumaSymbology(int t)
{
    switch (t) {
    case 1: return QStringLiteral("EAN13");
    case 2: return QStringLiteral("EAN8");
    case 5: return QStringLiteral("CODE128");
    case 6: return QStringLiteral("CODE39");
    default: return QStringLiteral("TYPE%1").arg(t);
    }
}

class Decoder
{
public:
    Decoder(const QByteArray& bytes, int model) : m_b(bytes), m_model(model) {}

    DecodedPrint run()
    {
        while (m_i < m_b.size()) {
            const unsigned char c = at(m_i);
            // Tested before the plain LF, which would otherwise end the line and leave DC1 behind
            // as a raw byte. The text model has no commands, so there the LF counts as a line end.
            if (c == LF && at(m_i + 1) == DC1 && m_model != PosModelText) {
                cut(false); // LF DC1: the Elgin, Diebold and Mecaf cut
                m_i += 2;
            } else if (c == LF) {
                endLine(true);
                ++m_i;
            } else if (c == CR) {
                ++m_i;
            } else if (c >= 0x20 && c != 0x7F) {
                // Bytes from 80 up are text as well, being the upper half of the code page.
                // Printable parameters of a known command do not get here, because the command is
                // consumed whole.
                m_line.append(char(c));
                ++m_i;
            } else if (m_model == PosModelText) {
                raw(1);
            } else if (!command()) {
                // Stepping over just one byte keeps the loop moving. The rest is read afresh, so
                // an unknown ESC Z gives raw(1b) and then the text Z.
                raw(1);
            }
        }
        // Text after the last LF still becomes a line, but no empty line is added.
        endLine(false);
        return m_out;
    }

private:
    // Past the end this gives 0, so a parser can look ahead freely; has() must then confirm that
    // the bytes exist, as 0 is also a valid parameter. The unsigned cast lets bytes such as F9
    // match their constants and pass the printable test.
    unsigned char at(qsizetype i) const { return i < m_b.size() ? static_cast<unsigned char>(m_b.at(i)) : 0; }
    bool has(qsizetype n) const { return m_i + n <= m_b.size(); }

    // An LF passes true and so keeps empty lines; commands pass false and add a line only if text
    // is waiting.
    void endLine(bool always)
    {
        if (always || !m_line.isEmpty())
            m_out.lines.append(FromCp850(m_line));
        m_line.clear();
    }
    // Commands that print at the start of a line take a pending line with them.
    void lineBreak() { endLine(false); }

    // Stores the number of lines finished so far as the position. A command in the middle of the
    // third line therefore gets 2.
    void report(const QString& text) { m_out.commands.append({text, int(m_out.lines.size())}); }
    void setup(const QString& text) { m_out.setup.append(text); }

    void raw(qsizetype n)
    {
        n = std::min<qsizetype>(n, m_b.size() - m_i);
        report(QStringLiteral("raw(%1)").arg(hex(m_b.mid(m_i, n))));
        m_i += n;
    }

    // The assignment inside the call updates the state while the text is built. Repeating the
    // current state reports nothing, so GS ! 11 after GS ! 10 gives only doubleheight(on).
    void setBold(bool on) { if (m_bold != on) report(QStringLiteral("bold(%1)").arg(onOff(m_bold = on))); }
    void setExpanded(bool on) { if (m_expanded != on) report(QStringLiteral("expanded(%1)").arg(onOff(m_expanded = on))); }
    void setDoubleHeight(bool on) { if (m_doubleHeight != on) report(QStringLiteral("doubleheight(%1)").arg(onOff(m_doubleHeight = on))); }
    void setCondensed(bool on) { if (m_condensed != on) report(QStringLiteral("condensed(%1)").arg(onOff(m_condensed = on))); }
    void setAlign(int a)
    {
        static const char* names[] = {"left", "center", "right"};
        // Values outside 0 to 2 are dropped without a report, which also guards the index into
        // names.
        if (a < 0 || a > 2 || a == m_align)
            return;
        m_align = a;
        report(QStringLiteral("align(%1)").arg(QLatin1String(names[a])));
    }
    // The styles go back to off without reports of their own; init stands for all of them. Text
    // waiting in m_line is kept.
    void reset()
    {
        setup(QStringLiteral("init"));
        m_bold = m_expanded = m_doubleHeight = m_condensed = false;
        m_align = 0;
    }
    void barcode(const QString& type, QByteArray data)
    {
        lineBreak();
        // Removes the two-byte code set prefix, so "{B123" is reported as 123, the value that was
        // asked for.
        if (type == QLatin1String("CODE128") && data.size() >= 2 && data.at(0) == '{')
            data.remove(0, 2);
        report(QStringLiteral("barcode(%1,%2)").arg(type, FromCp850(data)));
    }
    void cut(bool partial)
    {
        lineBreak();
        report(partial ? QStringLiteral("cut(partial)") : QStringLiteral("cut(full)"));
    }

    // Reads one command at m_i; false when the bytes are not a command of the model.
    bool command()
    {
        switch (m_model) {
        case PosModelBematech: return bematech();
        case PosModelDaruma: return daruma();
        // Takes every number not named above; the text model does not get here, since run()
        // handles it first.
        default: return escPos();
        }
    }

    // Sequences every family shares.
    bool common(unsigned char c, unsigned char n)
    {
        if (c == ESC && n == '@' && has(2)) {
            reset();
            m_i += 2;
            return true;
        }
        if (c == ESC && n == '2' && has(2)) {
            setup(QStringLiteral("linespacing(default)"));
            m_i += 2;
            return true;
        }
        if (c == ESC && n == '3' && has(3)) {
            setup(QStringLiteral("linespacing(%1)").arg(at(m_i + 2)));
            m_i += 3;
            return true;
        }
        if (c == FS && n == 'p' && has(4)) {
            lineBreak();
            report(QStringLiteral("logo"));
            m_i += 4;
            return true;
        }
        if (c == GS && n == '(' && at(m_i + 2) == 'L' && has(5)) {
            // The length is low byte first and counts what follows the five header bytes: 06 00
            // makes a command of 11 bytes.
            const int len = at(m_i + 3) | (at(m_i + 4) << 8);
            if (!has(5 + len))
                return false;
            // The byte at offset 6 is the function; E prints the stored logo. Other functions are
            // reported raw in one piece, so their parameters do not leak into the text.
            if (len >= 2 && at(m_i + 6) == 'E') {
                lineBreak();
                report(QStringLiteral("logo"));
            } else {
                report(QStringLiteral("raw(%1)").arg(hex(m_b.mid(m_i, 5 + len))));
            }
            m_i += 5 + len;
            return true;
        }
        if (c == GS && (n == 'h' || n == 'w' || n == 'H') && has(3)) {
            m_i += 3; // bar-code height, width and text position: part of the next bar code
            return true;
        }
        return false;
    }

    // GS k in the ESC/POS forms: A (m 0-6, data to NUL) and B (m 65-73, length byte).
    bool escPosBarcode()
    {
        if (!has(3))
            return false;
        const int m = at(m_i + 2);
        if (m <= 6) {
            // Without a closing NUL the form has no end, so the bytes are refused instead of
            // swallowing the rest of the print.
            const qsizetype end = m_b.indexOf('\0', m_i + 3);
            if (end < 0)
                return false;
            barcode(escPosSymbology(m), m_b.mid(m_i + 3, end - m_i - 3));
            m_i = end + 1;
            return true;
        }
        if (m >= 65 && m <= 73 && has(4)) {
            // The data begins after four header bytes: 1D 6B 43 0D and 13 digits make 17 bytes in
            // all.
            const int n = at(m_i + 3);
            if (!has(4 + n))
                return false;
            barcode(escPosSymbology(m), m_b.mid(m_i + 4, n));
            m_i += 4 + n;
            return true;
        }
        return false;
    }

    bool escPos()
    {
        const unsigned char c = at(m_i), n = at(m_i + 1);
        if (common(c, n))
            return true;
        if (c == ESC) {
            switch (n) {
            case 't':
                if (!has(3)) return false;
                setup(at(m_i + 2) == 2 ? QStringLiteral("codepage(850)") : QStringLiteral("codepage(table %1)").arg(at(m_i + 2)));
                m_i += 3;
                return true;
            case 'E':
                if (!has(3)) return false;
                // Only the lowest bit counts, so 1 and the digit '1' (49) both switch bold on.
                setBold(at(m_i + 2) & 1);
                m_i += 3;
                return true;
            case 'M':
                if (!has(3)) return false;
                setCondensed(at(m_i + 2) == 1 || at(m_i + 2) == '1');
                m_i += 3;
                return true;
            case 'a':
                if (!has(3)) return false;
                // The remainder accepts the binary and the digit form alike: 1 and '1' (49) both
                // give 1, center.
                setAlign(at(m_i + 2) % 48);
                m_i += 3;
                return true;
            case 'd':
                if (!has(3)) return false;
                lineBreak();
                report(QStringLiteral("feed(%1)").arg(at(m_i + 2)));
                m_i += 3;
                return true;
            case 'p': {
                if (!has(5)) return false;
                const int pin = at(m_i + 2);
                lineBreak();
                // The pulse pin is numbered from 0 and the drawer from 1, so pin 1, or the digit
                // '1', is drawer 2.
                report(QStringLiteral("drawer(%1)").arg(pin == 1 || pin == '1' ? 2 : 1));
                m_i += 5;
                return true;
            }
            case 'i':
                cut(false);
                m_i += 2;
                return true;
            case 'm':
                cut(true);
                m_i += 2;
                return true;
            case 'w':
                // Other models do not know this cut, so for them ESC comes out as a raw byte and w
                // as text.
                if (m_model != PosModelElgin && m_model != PosModelDiebold)
                    return false;
                cut(false);
                m_i += 2;
                return true;
            default:
                return false;
            }
        }
        if (c == GS) {
            switch (n) {
            case '!':
                if (!has(3)) return false;
                // Width is in the high nibble and height in the low one, and any value above 0
                // counts as on.
                setExpanded(at(m_i + 2) & 0xF0);
                setDoubleHeight(at(m_i + 2) & 0x0F);
                m_i += 3;
                return true;
            case 'V': {
                if (!has(3)) return false;
                const int m = at(m_i + 2);
                // These two forms carry a feed byte after the mode, hence four bytes instead of
                // three. Reading three would leave the feed amount to be taken for text or a
                // command.
                if (m == 65 || m == 66) {
                    if (!has(4)) return false;
                    cut(m == 66);
                    m_i += 4;
                } else {
                    cut(m == 1 || m == 49);
                    m_i += 3;
                }
                return true;
            }
            case 'k':
                return escPosBarcode();
            case '(':
                return escPosQr();
            default:
                return false;
            }
        }
        return false;
    }

    // GS ( k with cn 49 (QR code): store (fn 80) keeps the data, print (fn 81) prints it.
    bool escPosQr()
    {
        if (at(m_i + 2) != 'k' || !has(5))
            return false;
        const int len = at(m_i + 3) | (at(m_i + 4) << 8);
        // The length includes the cn and fn bytes read next, so less than 2 cannot be a valid
        // command.
        if (!has(5 + len) || len < 2)
            return false;
        const int cn = at(m_i + 5), fn = at(m_i + 6);
        // The data starts after the five header bytes, cn, fn and one more parameter. A length of
        // 13 therefore holds 10 bytes of data, which wait in m_qrData for the print function.
        if (cn == '1' && fn == 'P' && len >= 3)
            m_qrData = m_b.mid(m_i + 8, len - 3);
        else if (cn == '1' && fn == 'Q') {
            lineBreak();
            report(QStringLiteral("qrcode(%1)").arg(QString::fromUtf8(m_qrData)));
        }
        // Model, size and error level also end up here: consumed, but not reported.
        m_i += 5 + len;
        return true;
    }

    bool bematech()
    {
        const unsigned char c = at(m_i), n = at(m_i + 1);
        if (c == SI) {
            setCondensed(true);
            ++m_i;
            return true;
        }
        if (c == DC2) {
            setCondensed(false);
            ++m_i;
            return true;
        }
        if (common(c, n))
            return true;
        if (c == GS && n == 0xF9 && at(m_i + 2) == '7' && has(4)) {
            setup(at(m_i + 3) == 0 ? QStringLiteral("codepage(850)") : QStringLiteral("codepage(table %1)").arg(at(m_i + 3)));
            m_i += 4;
            return true;
        }
        // Has to come before the general GS k branch, which accepts only 0 to 6 and 65 to 73 and
        // would refuse Q (81).
        if (c == GS && n == 'k' && at(m_i + 2) == 'Q') {
            if (!has(10))
                return false;
            // Counts the data alone, after ten header bytes: 2C 01 means 300 bytes and a command
            // of 310.
            const int len = at(m_i + 8) | (at(m_i + 9) << 8);
            if (!has(10 + len))
                return false;
            lineBreak();
            report(QStringLiteral("qrcode(%1)").arg(QString::fromUtf8(m_b.mid(m_i + 10, len))));
            m_i += 10 + len;
            return true;
        }
        if (c == GS && n == 'k')
            return escPosBarcode();
        if (c != ESC)
            return false;
        switch (n) {
        case 'E': setBold(true); m_i += 2; return true;
        case 'F': setBold(false); m_i += 2; return true;
        case 'W':
            if (!has(3)) return false;
            setExpanded(at(m_i + 2) & 1);
            m_i += 3;
            return true;
        // In this family ESC d switches the height and is no feed. Paper fed line by line shows up
        // as empty lines in the result.
        case 'd':
            if (!has(3)) return false;
            setDoubleHeight(at(m_i + 2) & 1);
            m_i += 3;
            return true;
        case 'a':
            if (!has(3)) return false;
            setAlign(at(m_i + 2) % 48);
            m_i += 3;
            return true;
        case 'w': cut(false); m_i += 2; return true;
        case 'm': cut(true); m_i += 2; return true;
        case 'v':
        case 0x80:
            if (!has(3)) return false;
            lineBreak();
            // Both drawer commands are three bytes long; the last one is skipped without being
            // reported.
            report(QStringLiteral("drawer(%1)").arg(n == 'v' ? 1 : 2));
            m_i += 3;
            return true;
        default:
            return false;
        }
    }

    bool daruma()
    {
        const unsigned char c = at(m_i), n = at(m_i + 1);
        if (c == SI) {
            setCondensed(true);
            ++m_i;
            return true;
        }
        if (c == DC2) {
            setCondensed(false);
            ++m_i;
            return true;
        }
        if (common(c, n))
            return true;
        if (c != ESC)
            return false;
        switch (n) {
        case 'E': setBold(true); m_i += 2; return true;
        case 'F': setBold(false); m_i += 2; return true;
        case 'W':
            if (!has(3)) return false;
            setExpanded(at(m_i + 2) & 1);
            m_i += 3;
            return true;
        case 'w':
            if (!has(3)) return false;
            setDoubleHeight(at(m_i + 2) & 1);
            m_i += 3;
            return true;
        case 'j':
            if (!has(3)) return false;
            // Takes the binary values only, without the digit form of the other families.
            setAlign(at(m_i + 2));
            m_i += 3;
            return true;
        // ESC m is the full cut here, while the other parsers read it as the partial one.
        case 'm': cut(false); m_i += 2; return true;
        case 'p':
            lineBreak();
            report(QStringLiteral("drawer(1)"));
            m_i += 2;
            return true;
        case 'b': {
            if (!has(6)) return false;
            // The search starts behind the type, width, height and text bytes. These may be 0, and
            // a search from the start would take such a 0 for the end of the data.
            const qsizetype end = m_b.indexOf('\0', m_i + 6);
            if (end < 0) return false;
            barcode(darumaSymbology(at(m_i + 2)), m_b.mid(m_i + 6, end - m_i - 6));
            m_i = end + 1;
            return true;
        }
        case 0x81: {
            if (!has(6)) return false;
            // Includes the module width and level bytes: 0C 00 means 12, of which 10 are data, and
            // the whole command takes 4 + 12 = 16 bytes.
            const int len = at(m_i + 2) | (at(m_i + 3) << 8);
            if (len < 2 || !has(4 + len)) return false;
            lineBreak();
            report(QStringLiteral("qrcode(%1)").arg(QString::fromUtf8(m_b.mid(m_i + 6, len - 2))));
            m_i += 4 + len;
            return true;
        }
        default:
            return false;
        }
    }

    // Only a reference, so the array must outlive the decoder.
    const QByteArray& m_b;
    const int m_model;
    qsizetype m_i = 0;
    QByteArray m_line;
    QByteArray m_qrData;
    bool m_bold = false, m_expanded = false, m_doubleHeight = false, m_condensed = false;
    int m_align = 0;
    DecodedPrint m_out;
};

} // namespace

QStringList DecodedPrint::commandTexts() const
{
    QStringList out;
    for (const PrinterCommand& c : commands)
        out << c.text;
    return out;
}

QStringList DecodedPrint::commandsNamed(const QString& name) const
{
    QStringList out;
    // The bracket makes the whole name match: "cut" finds cut(full), but "bar" does not find
    // barcode(...). Commands without arguments, such as logo, match by equality.
    const QString prefix = name + QLatin1Char('(');
    for (const PrinterCommand& c : commands)
        if (c.text == name || c.text.startsWith(prefix))
            out << c.text;
    return out;
}

DecodedPrint DecodePrinterOutput(const QByteArray& bytes, int model)
{
    // The decoder lives for this one expression, well within the life of the bytes it refers to,
    // and each call starts with fresh state.
    return Decoder(bytes, model).run();
}
