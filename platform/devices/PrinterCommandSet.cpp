/*
 * Turns the steps of a parsed receipt into the bytes a printer expects. forModel() picks a shared
 * command set, whose render() walks the steps once, tracks styles and the open line, and asks the
 * virtual methods for the bytes of each change. The base methods hold the ESC/POS forms, Bematech
 * and Daruma replace those that differ, and cuts and drawers come from the table row of the model
 * number. render() assumes the state that setup() leaves, with styles off and alignment left, so
 * the setup bytes must go first. RenderPlainText() serves the model that has no command set.
 */
#include "platform/devices/PrinterCommandSet.h"

#include "platform/devices/Cp850.h"
#include "platform/devices/PaperCutTable.h"

#include <algorithm>

// The command bytes below follow the makers' published command references: ESC/POS
// for Epson and the ESC/POS-compatible Elgin and Diebold printers, Bematech's own
// mode and Daruma's. Byte names: ESC 1B, GS 1D, FS 1C, SI 0F, DC2 12, LF 0A.

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char SI = 0x0F;
constexpr char DC2 = 0x12;
constexpr char LF = 0x0A;

// Taking ints lets one list mix control bytes, letters and numbers. The mask also restores values
// that clampByte() made negative: where char is signed, 200 arrives as -56, and -56 & 0xFF is C8
// again.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    out.reserve(int(list.size()));
    for (int b : list)
        out.append(char(b & 0xFF));
    return out;
}

// A setting out of range is pulled to the nearest limit, not refused: a line spacing of 300 goes
// out as 255.
char clampByte(int v, int lo, int hi)
{
    return char(std::clamp(v, lo, hi));
}

// Epson, and Elgin and Diebold, which take ESC/POS and differ only in their cuts (the
// cut table's).
class EscPos final : public PrinterCommandSet
{
public:
    using PrinterCommandSet::PrinterCommandSet;
};

// Alignment and bar codes are inherited from the ESC/POS defaults. Width and height are separate
// switches here, so each override reads only its own flag of the style.
class Bematech final : public PrinterCommandSet
{
public:
    using PrinterCommandSet::PrinterCommandSet;
    QByteArray setup(const PosPrinterSettings& s) const override
    {
        QByteArray out = bytes({ESC, '@'});
        out += bytes({GS, 0xF9, '7', 0}); // code page table 0: 850
        out += s.lineSpacing > 0 ? bytes({ESC, '3', clampByte(s.lineSpacing, 0, 255)}) : bytes({ESC, '2'});
        return out;
    }
    QByteArray bold(bool on) const override { return bytes({ESC, on ? 'E' : 'F'}); }
    QByteArray expanded(const Style& s) const override { return bytes({ESC, 'W', s.expanded ? 1 : 0}); }
    QByteArray doubleHeight(const Style& s) const override { return bytes({ESC, 'd', s.doubleHeight ? 1 : 0}); }
    QByteArray condensed(bool on) const override { return bytes({on ? SI : DC2}); }
    // ESC d is the height switch here, so paper is fed line by line.
    QByteArray feed(int lines) const override { return QByteArray(std::max(lines, 0), LF); }
    QByteArray qrcode(const QByteArray& data, const PosPrinterSettings::QrCode& q) const override
    {
        // GS k Q: error level, module size, version 0 (automatic), mode 0, 1, length.
        QByteArray out = bytes({GS, 'k', 'Q', clampByte(q.errorLevel, 0, 3), clampByte(q.moduleWidth, 1, 16), 0, 0, 1,
                                int(data.size() & 0xFF), int((data.size() >> 8) & 0xFF)});
        // The length in the header counts the data alone, low byte first: 300 bytes give 2C 01.
        return out + data;
    }
    // The logo is picked by a fixed number, so the key codes and scale factors of the settings
    // have no effect here.
    QByteArray logo(const PosPrinterSettings::Logo&) const override { return bytes({FS, 'p', 1, 0}); }
};

class Daruma final : public PrinterCommandSet
{
public:
    using PrinterCommandSet::PrinterCommandSet;
    // Daruma printers work in table 850 from the factory and have no switch for it.
    QByteArray setup(const PosPrinterSettings& s) const override
    {
        QByteArray out = bytes({ESC, '@'});
        out += s.lineSpacing > 0 ? bytes({ESC, '3', clampByte(s.lineSpacing, 0, 255)}) : bytes({ESC, '2'});
        return out;
    }
    QByteArray bold(bool on) const override { return bytes({ESC, on ? 'E' : 'F'}); }
    QByteArray expanded(const Style& s) const override { return bytes({ESC, 'W', s.expanded ? 1 : 0}); }
    QByteArray doubleHeight(const Style& s) const override { return bytes({ESC, 'w', s.doubleHeight ? 1 : 0}); }
    QByteArray condensed(bool on) const override { return bytes({on ? SI : DC2}); }
    QByteArray align(int a) const override { return bytes({ESC, 'j', clampByte(a, 0, 2)}); }
    QByteArray feed(int lines) const override { return QByteArray(std::max(lines, 0), LF); }
    QByteArray barcode(ReceiptStep::Symbology sym, const QByteArray& data,
                       const PosPrinterSettings::Barcode& b) const override
    {
        // These type numbers are the family's own and unrelated to the ESC/POS numbers in the base
        // class.
        int type = 1;
        switch (sym) {
        case ReceiptStep::Symbology::Ean13: type = 1; break;
        case ReceiptStep::Symbology::Ean8: type = 2; break;
        case ReceiptStep::Symbology::Code128: type = 5; break;
        case ReceiptStep::Symbology::Code39: type = 6; break;
        }
        // ESC b type width height text data NUL; 0 keeps the printer's width and height.
        QByteArray out = bytes({ESC, 'b', type, clampByte(b.lineWidth, 0, 5), clampByte(b.height, 0, 200), b.showCode ? 1 : 0});
        // No length is sent; the NUL ends the data, so the data must not contain one.
        return out + data + bytes({0});
    }
    QByteArray qrcode(const QByteArray& data, const PosPrinterSettings::QrCode& q) const override
    {
        // The level travels as a letter, with the setting 0 to 3 as index. The clamp at its use
        // keeps the index inside the array.
        static constexpr char levels[] = {'L', 'M', 'Q', 'H'};
        // The length also counts the module width and level bytes that follow it: 10 bytes of data
        // give 12, sent as 0C 00.
        const qsizetype n = data.size() + 2;
        QByteArray out = bytes({ESC, 0x81, int(n & 0xFF), int((n >> 8) & 0xFF), clampByte(q.moduleWidth, 1, 7),
                                levels[std::clamp(q.errorLevel, 0, 3)]});
        return out + data;
    }
};

// Puts blanks before the line for centre (1) and right (2). With 48 columns a text of 11
// characters gets (48 - 11) / 2 = 18 blanks centred and 37 at the right. A line wider than the
// paper gets none and is not shortened.
QByteArray padded(const QString& line, int align, int columns)
{
    const int width = int(line.size());
    int blanks = 0;
    if (align == 1)
        blanks = std::max(0, (columns - width) / 2);
    else if (align == 2)
        blanks = std::max(0, columns - width);
    return QByteArray(blanks, ' ') + ToCp850(line);
}

} // namespace

// The instances are built on the first call and live until the program ends, so callers keep the
// pointer but must not delete it. Elgin and Diebold share the Epson class but carry their own
// model number, because cut() and drawer() look up their bytes by it.
const PrinterCommandSet* PrinterCommandSet::forModel(int model)
{
    static const EscPos epson(PosModelEpson);
    static const Bematech bematech(PosModelBematech);
    static const Daruma daruma(PosModelDaruma);
    static const EscPos elgin(PosModelElgin);
    static const EscPos diebold(PosModelDiebold);
    switch (model) {
    case PosModelEpson: return &epson;
    case PosModelBematech: return &bematech;
    case PosModelDaruma: return &daruma;
    case PosModelElgin: return &elgin;
    case PosModelDiebold: return &diebold;
    default: return nullptr;
    }
}

QByteArray PrinterCommandSet::setup(const PosPrinterSettings& s) const
{
    QByteArray out = bytes({ESC, '@'});
    out += bytes({ESC, 't', 2}); // character table 2: PC850
    out += s.lineSpacing > 0 ? bytes({ESC, '3', clampByte(s.lineSpacing, 0, 255)}) : bytes({ESC, '2'});
    return out;
}

QByteArray PrinterCommandSet::bold(bool on) const
{
    return bytes({ESC, 'E', on ? 1 : 0});
}

QByteArray PrinterCommandSet::expanded(const Style& s) const
{
    // GS ! n: width factor in the high nibble, height factor in the low one.
    return bytes({GS, '!', (s.expanded ? 0x10 : 0) | (s.doubleHeight ? 0x01 : 0)});
}

// One GS ! byte holds both width and height, so either change must resend both. Turning height off
// while width stays on sends 10; a plain 00 would drop the width too.
QByteArray PrinterCommandSet::doubleHeight(const Style& s) const
{
    return expanded(s);
}

QByteArray PrinterCommandSet::condensed(bool on) const
{
    return bytes({ESC, 'M', on ? 1 : 0}); // font B
}

QByteArray PrinterCommandSet::align(int a) const
{
    return bytes({ESC, 'a', clampByte(a, 0, 2)});
}

// A count of zero or less sends nothing, and one above 255 is lowered to 255 because it travels as
// one byte.
QByteArray PrinterCommandSet::feed(int lines) const
{
    return lines > 0 ? bytes({ESC, 'd', clampByte(lines, 0, 255)}) : QByteArray();
}

// A model without a row in the table yields no bytes, so the step is dropped without an error.
QByteArray PrinterCommandSet::cut(bool partial) const
{
    const PaperCutRow* row = PaperCutForModel(m_model);
    return row ? (partial ? row->partialCut : row->fullCut) : QByteArray();
}

// Only 2 selects the second drawer; every other number opens the first.
QByteArray PrinterCommandSet::drawer(int drawer) const
{
    const PaperCutRow* row = PaperCutForModel(m_model);
    return row ? (drawer == 2 ? row->drawer2 : row->drawer1) : QByteArray();
}

// The height, width and digit settings must precede GS k, which prints the code with what is in
// force by then. Height and width are left out when 0; the digit position is sent each time.
QByteArray PrinterCommandSet::barcode(ReceiptStep::Symbology sym, const QByteArray& data,
                                      const PosPrinterSettings::Barcode& b) const
{
    QByteArray out;
    if (b.height > 0)
        out += bytes({GS, 'h', clampByte(b.height, 1, 255)});
    if (b.lineWidth > 0)
        out += bytes({GS, 'w', clampByte(b.lineWidth, 1, 6)});
    out += bytes({GS, 'H', b.showCode ? 2 : 0});
    QByteArray payload = data;
    // Symbology numbers from 65 up choose the GS k form with a length byte instead of a closing
    // NUL.
    int m = 67;
    switch (sym) {
    case ReceiptStep::Symbology::Ean13: m = 67; break;
    case ReceiptStep::Symbology::Ean8: m = 68; break;
    case ReceiptStep::Symbology::Code39: m = 69; break;
    case ReceiptStep::Symbology::Code128:
        m = 73;
        // Code 128 data names its code set first; B holds every printable character.
        if (!payload.startsWith('{'))
            payload.prepend("{B");
        break;
    }
    // The length must fit one byte and includes the code set prefix, so the cut comes after the
    // prefix is added. "ABC" as Code 128 becomes "{BABC" and is announced by 1D 6B 49 05.
    payload.truncate(255);
    out += bytes({GS, 'k', m, int(payload.size())});
    return out + payload;
}

QByteArray PrinterCommandSet::qrcode(const QByteArray& data, const PosPrinterSettings::QrCode& q) const
{
    // GS ( k: choose the model, the module size and the error level, store the data
    // in the symbol memory, print it.
    QByteArray out = bytes({GS, '(', 'k', 4, 0, '1', 'A', q.type == 1 ? '1' : '2', 0});
    out += bytes({GS, '(', 'k', 3, 0, '1', 'C', clampByte(q.moduleWidth, 1, 16)});
    out += bytes({GS, '(', 'k', 3, 0, '1', 'E', '0' + std::clamp(q.errorLevel, 0, 3)});
    // The length covers the three bytes 1, P and 0 as well as the data: 300 bytes give 303, sent
    // low byte first as 2F 01.
    const qsizetype n = data.size() + 3;
    out += bytes({GS, '(', 'k', int(n & 0xFF), int((n >> 8) & 0xFF), '1', 'P', '0'});
    out += data;
    out += bytes({GS, '(', 'k', 3, 0, '1', 'Q', '0'});
    return out;
}

QByteArray PrinterCommandSet::logo(const PosPrinterSettings::Logo& l) const
{
    // GS ( L fn 69: print the stored graphic of the two key codes at the given scale.
    return bytes({GS, '(', 'L', 6, 0, '0', 'E', clampByte(l.keyCode1, 32, 126), clampByte(l.keyCode2, 32, 126),
                  clampByte(l.factorX, 1, 255), clampByte(l.factorY, 1, 255)});
}

// Emits a style command only when the state really changes, so repeated tags cost no bytes.
// pendingAlign is set only while a line is open and is -1 otherwise.
QByteArray PrinterCommandSet::render(const QList<ReceiptStep>& steps, const PosPrinterSettings& settings) const
{
    using Kind = ReceiptStep::Kind;
    QByteArray out;
    Style st;
    bool lineOpen = false;
    // Printers take an alignment only at the start of a line: a change that comes
    // after text waits for the line to end.
    int pendingAlign = -1;
    // Must run after the LF is written, so that the waiting alignment lands at the start of the
    // new line. If several changes came within the line the last one wins, and one that returns to
    // the current alignment sends nothing.
    const auto lineEnded = [&] {
        lineOpen = false;
        if (pendingAlign >= 0 && pendingAlign != st.align)
            out += align(st.align = pendingAlign);
        pendingAlign = -1;
    };
    // Bar codes, QR codes, the logo and the cut belong at the start of a line.
    const auto endLine = [&] {
        if (lineOpen) {
            out += LF;
            lineEnded();
        }
    };
    for (const ReceiptStep& s : steps) {
        switch (s.kind) {
        case Kind::Text:
            out += ToCp850(s.text);
            // Empty text does not open a line, so an alignment that follows it still goes out at
            // once.
            lineOpen = lineOpen || !s.text.isEmpty();
            break;
        case Kind::LineEnd:
            out += LF;
            lineEnded();
            break;
        case Kind::Bold:
            if (st.bold != s.on)
                out += bold(st.bold = s.on);
            break;
        case Kind::Expanded:
            if (st.expanded != s.on) {
                // The style is updated before the call because the ESC/POS form builds its byte
                // from the whole style.
                st.expanded = s.on;
                out += expanded(st);
            }
            break;
        case Kind::DoubleHeight:
            if (st.doubleHeight != s.on) {
                st.doubleHeight = s.on;
                out += doubleHeight(st);
            }
            break;
        case Kind::Condensed:
            if (st.condensed != s.on)
                out += condensed(st.condensed = s.on);
            break;
        case Kind::Align:
            // For text "A", align 1, line end the output is A, LF, ESC a 1: the line already begun
            // keeps its alignment.
            if (lineOpen)
                pendingAlign = s.value;
            else if (st.align != s.value)
                out += align(st.align = s.value);
            break;
        case Kind::Reset:
            // Sends an off command only for styles that are on. With width and height both on,
            // ESC/POS gets GS ! 01 and then GS ! 00, since the flags fall one at a time.
            if (st.bold)
                out += bold(st.bold = false);
            if (st.expanded) {
                st.expanded = false;
                out += expanded(st);
            }
            if (st.doubleHeight) {
                st.doubleHeight = false;
                out += doubleHeight(st);
            }
            if (st.condensed)
                out += condensed(st.condensed = false);
            if (lineOpen)
                pendingAlign = 0;
            else if (st.align != 0)
                out += align(st.align = 0);
            break;
        case Kind::Cut:
            // The open line has to be ended before the feed, so that its text is printed above the
            // cut.
            endLine();
            out += feed(settings.linesBetweenReceipts);
            out += cut(s.on);
            break;
        case Kind::Drawer:
            // The drawer pulse does not touch the paper, so an open line stays open.
            out += drawer(s.value);
            break;
        case Kind::Barcode:
            endLine();
            out += barcode(s.symbology, ToCp850(s.text), settings.barcode);
            break;
        case Kind::QrCode:
            endLine();
            // QR data is sent as UTF-8, unlike text and bar codes, which go out in code page 850.
            out += qrcode(s.text.toUtf8(), settings.qrcode);
            break;
        case Kind::Logo:
            endLine();
            out += logo(settings.logo);
            break;
        }
    }
    return out;
}

// Collects text into a line and pads it only when the line ends, because centring needs the full
// width. Bar codes and QR codes are reduced to their data on a line of their own.
QByteArray RenderPlainText(const QList<ReceiptStep>& steps, const PosPrinterSettings& settings)
{
    using Kind = ReceiptStep::Kind;
    QByteArray out;
    QString line;
    int align = 0;
    int lineAlign = -1; // the alignment in force where the line's first text came
    // withEnd false writes the collected text without LF, and nothing at all if there is none.
    const auto flush = [&](bool withEnd) {
        if (!line.isEmpty() || withEnd)
            out += padded(line, lineAlign >= 0 ? lineAlign : align, settings.columns);
        if (withEnd)
            out += LF;
        line.clear();
        lineAlign = -1;
    };
    const auto ownLine = [&](const QString& text) {
        if (!line.isEmpty())
            flush(true);
        out += padded(text, align, settings.columns);
        out += LF;
    };
    for (const ReceiptStep& s : steps) {
        switch (s.kind) {
        case Kind::Text:
            // The line keeps the alignment in force at its first text; a later change applies from
            // the next line, as in render().
            if (line.isEmpty() && lineAlign < 0 && !s.text.isEmpty())
                lineAlign = align;
            line += s.text;
            break;
        case Kind::LineEnd:
            flush(true);
            break;
        case Kind::Align:
            align = s.value;
            break;
        case Kind::Reset:
            align = 0;
            break;
        case Kind::Barcode:
        case Kind::QrCode:
            ownLine(s.text);
            break;
        case Kind::Cut:
            // Text still waiting must come out before the blank lines that stand in for the cut.
            if (!line.isEmpty())
                flush(true);
            out += QByteArray(std::max(settings.linesBetweenReceipts, 0), LF);
            break;
        default:
            break; // styles, drawer and logo have no plain-text form
        }
    }
    // Text after the last line end would otherwise be lost.
    flush(false);
    return out;
}
