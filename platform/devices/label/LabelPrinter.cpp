/*
 * Builds label jobs as bytes in the printer's own language and carries them to its port.
 * LabelDocument gathers one or more labels in a buffer: the first text or barcode writes the job
 * header, close() writes the copies and the end, and take() hands the bytes over. LabelPrinter is
 * the separate sending side; it turns the port text typed by the user into an address, opens it in
 * activate() and writes in send(). Bad settings, positions, barcodes and ports surface as
 * LabelPrinterError.
 */
#include "platform/devices/label/LabelPrinter.h"

#include "platform/devices/Cp850.h"
#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterPort.h"
#include "platform/devices/PrinterPortAddress.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr char STX = '\x02';

// For fixed-width fields: digits(7, 3) gives "007", while 12345 in four places is held at "9999"
// and a negative becomes zeros. Without the clamp a long number would push the fields after it out
// of place.
QByteArray digits(int value, int width)
{
    return QByteArray::number(std::clamp(value, 0, int(std::pow(10, width)) - 1)).rightJustified(width, '0');
}

// PPLA magnifications and bar widths: 1-9, then A-O for 10-24.
char pplaDigit(int value)
{
    // Clamped first, so 30 comes out as O just as 24 does, and a negative as 0.
    value = std::clamp(value, 0, 24);
    return value <= 9 ? char('0' + value) : char('A' + value - 10);
}

// Accepts ASCII digits only, because the check digit sum subtracts '0' from each character; an
// empty text is not a number.
bool isDigits(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Returns the characters to put in the barcode field, or throws with a message for the user.
QString checkedBarcode(LabelBarcode kind, const QString& data)
{
    if (kind == LabelBarcode::Ean13) {
        if (data.size() != 13 || !isDigits(data))
            throw LabelPrinterError(QStringLiteral("Código de barras EAN-13 inválido [%1]: são necessários 13 dígitos").arg(data));
        // Weights 1 and 3 alternate from the left. For 1234567890128 the sum is 26 + 3 * 22 = 92,
        // and 10 - 2 gives 8, the last digit. The outer remainder turns 10 into 0 when the sum
        // ends in zero.
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (data.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
        if ((10 - sum % 10) % 10 != data.at(12).unicode() - '0')
            throw LabelPrinterError(QStringLiteral("Código de barras EAN-13 inválido [%1]: dígito verificador errado").arg(data));
        return data.left(12); // every language here adds the check digit itself
    }
    // Lower case is refused rather than converted. The set holds no quote, backslash, caret or
    // tilde, so barcode data can go into a command without escaping.
    static const QString allowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
    if (data.isEmpty() || !std::all_of(data.begin(), data.end(), [](QChar c) { return allowed.contains(c); }))
        throw LabelPrinterError(QStringLiteral("Código de barras Code 93 inválido [%1]: use dígitos, letras maiúsculas e \" -.$/+%\"").arg(data));
    return data;
}

// ZPL bitmap fonts A B D E F G H: base height and width in dots.
struct ZplFont {
    char name;
    int height;
    int width;
};
// Picked by font number less one. There is no C, so font 3 is D and font 7 is H.
constexpr ZplFont kZplFonts[] = {{'A', 9, 5}, {'B', 11, 7}, {'D', 18, 10}, {'E', 28, 15}, {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}};

} // namespace

QString LabelLanguageName(LabelLanguage language)
{
    switch (language) {
    case LabelLanguage::None:
        return QStringLiteral("etqNenhuma");
    case LabelLanguage::Ppla:
        return QStringLiteral("etqPpla");
    case LabelLanguage::Pplb:
        return QStringLiteral("etqPplb");
    case LabelLanguage::Zpl:
        return QStringLiteral("etqZPLII");
    case LabelLanguage::Epl2:
        return QStringLiteral("etqEpl2");
    case LabelLanguage::EscLabel:
        return QStringLiteral("etqEscLabel");
    }
    return QString();
}

// Whole dots, rounded from dpi / 25.4: 203 gives 7.99, hence 8, and 300 gives 11.8, hence 12.
// Anything unrecognised counts as 203 dpi.
int LabelDotsPerMm(LabelDpi dpi)
{
    switch (dpi) {
    case LabelDpi::Dpi300:
        return 12;
    case LabelDpi::Dpi600:
        return 24;
    case LabelDpi::Dpi203:
        break;
    }
    return 8;
}

LabelDocument::LabelDocument(const LabelSettings& settings)
    : m_settings(settings)
{
    // Refused here, so the None cases in the switches below have nothing to write.
    if (settings.language == LabelLanguage::None)
        throw LabelPrinterError(QStringLiteral("Modelo de impressora de etiquetas não informado"));
}

// Turns a position, height or margin into the number the language expects. 12.5 mm becomes 125 in
// PPLA and 100 dots at 203 dpi elsewhere; native units are only rounded.
int LabelDocument::coord(double value) const
{
    if (value < 0)
        throw LabelPrinterError(QStringLiteral("Posição negativa na etiqueta"));
    if (m_settings.unit == LabelUnit::Native)
        return int(std::lround(value));
    if (m_settings.language == LabelLanguage::Ppla)
        return int(std::lround(value * 10)); // metric mode: tenths of a millimetre
    return int(std::lround(value * LabelDotsPerMm(m_settings.dpi)));
}

QByteArray LabelDocument::encodeText(const QString& input) const
{
    QByteArray bytes = ToCp850(input);
    // Carriage returns and line feeds end commands in these languages, so one inside a text would
    // cut its field short; control bytes become spaces.
    for (char& c : bytes)
        if (uchar(c) < 32 || c == 127)
            c = ' ';
    switch (m_settings.language) {
    // Backslashes are doubled before quotes are escaped. In the other order the backslash just
    // placed before a quote would be doubled as well.
    case LabelLanguage::Pplb:
    case LabelLanguage::Epl2:
        // Inside the quotes of a field a quote or backslash needs its backslash.
        bytes.replace('\\', "\\\\").replace('"', "\\\"");
        break;
    case LabelLanguage::Zpl:
    case LabelLanguage::EscLabel: {
        // Field data goes out under ^FH: the command prefixes and the escape
        // character itself travel as hexadecimal, so a text cannot end its field.
        if (!std::any_of(bytes.cbegin(), bytes.cend(), [](char ch) { return ch == '^' || ch == '~' || ch == '_'; }))
            break;
        // "A^B" goes out as "A_5EB", and an underscore itself as "_5F".
        QByteArray out;
        for (char ch : bytes) {
            if (ch == '^' || ch == '~' || ch == '_')
                out += '_' + QByteArray::number(uchar(ch), 16).toUpper();
            else
                out += ch;
        }
        bytes = out;
        break;
    }
    // PPLA data runs up to the carriage return, and those were already replaced above, so no
    // escape is needed.
    default:
        break;
    }
    return bytes;
}

// Writes the job header. A negative temperature or speed sends no command and leaves the printer's
// own setting in force, while zero is a real value and is sent. text(), barcode() and close() call
// this when no label is open.
void LabelDocument::open()
{
    const LabelSettings& s = m_settings;
    switch (s.language) {
    case LabelLanguage::Ppla:
        if (s.clearMemory)
            m_bytes += QByteArray(1, STX) + "qA\r"; // the image module of the previous job
        if (s.advance > 0)
            m_bytes += QByteArray(1, STX) + "f" + digits(s.advance, 3) + "\r";
        // Enters label formatting; the two commands above are system commands and have to come
        // before it.
        m_bytes += QByteArray(1, STX) + "L\r";
        m_bytes += "D11\r";
        // Metric mode, on which the tenths of a millimetre from coord() depend.
        m_bytes += "m\r";
        if (s.temperature >= 0)
            m_bytes += "H" + digits(s.temperature, 2) + "\r";
        if (s.speed >= 0)
            m_bytes += "P" + QByteArray(1, pplaDigit(s.speed)) + "\r";
        if (s.marginLeft > 0)
            m_bytes += "C" + digits(coord(s.marginLeft), 4) + "\r";
        break;
    case LabelLanguage::Pplb:
    case LabelLanguage::Epl2:
        // Ends any unfinished line still in the printer's buffer, so the first real command is not
        // glued to it.
        m_bytes += "\n";
        if (s.clearMemory)
            m_bytes += "N\n";
        if (s.temperature >= 0)
            m_bytes += "D" + QByteArray::number(std::clamp(s.temperature, 0, 15)) + "\n";
        if (s.speed >= 0)
            m_bytes += "S" + QByteArray::number(s.speed) + "\n";
        if (s.marginLeft > 0)
            m_bytes += "R" + QByteArray::number(coord(s.marginLeft)) + ",0\n";
        break;
    case LabelLanguage::Zpl:
    case LabelLanguage::EscLabel:
        // Sent ahead of the label format, and for ZPL only. The value has two digits and stops at
        // 30, so 5 goes out as ~SD05.
        if (s.temperature >= 0 && s.language == LabelLanguage::Zpl)
            m_bytes += "~SD" + digits(std::clamp(s.temperature, 0, 30), 2) + "\n";
        // Character set 13 is code page 850, the encoding encodeText() produces; changing one
        // without the other garbles accents.
        m_bytes += "^XA\n^CI13\n";
        if (s.clearMemory)
            m_bytes += "^MCY\n";
        if (s.speed >= 0)
            m_bytes += "^PR" + QByteArray::number(s.speed) + "\n";
        if (s.marginLeft > 0)
            m_bytes += "^LH" + QByteArray::number(coord(s.marginLeft)) + ",0\n";
        break;
    case LabelLanguage::None:
        break;
    }
    m_open = true;
}

// The vertical position comes first in the arguments. PPLA keeps that order, row then column,
// while the other languages want the horizontal one first.
void LabelDocument::text(double vertical, double horizontal, int font, int hMag, int vMag, const QString& text)
{
    if (!m_open)
        open();
    const QByteArray data = encodeText(text);
    // Positions are converted before any of the field is written, so a negative one throws without
    // leaving half a command in the buffer.
    const int v = coord(vertical);
    const int h = coord(horizontal);
    switch (m_settings.language) {
    case LabelLanguage::Ppla:
        // rotation 1, font, width and height magnification, "000", row, column, data
        m_bytes += "1" + QByteArray(1, pplaDigit(std::clamp(font, 0, 9))) + pplaDigit(hMag) + pplaDigit(vMag) + "000" + digits(v, 4)
                   + digits(h, 4) + data + "\r";
        break;
    case LabelLanguage::Pplb:
    case LabelLanguage::Epl2:
        // Font 0 becomes 1 here, although PPLA accepts it.
        m_bytes += "A" + QByteArray::number(h) + "," + QByteArray::number(v) + ",0," + QByteArray::number(std::clamp(font, 1, 5)) + ","
                   + QByteArray::number(std::clamp(hMag, 1, 9)) + "," + QByteArray::number(std::clamp(vMag, 1, 9)) + ",N,\"" + data
                   + "\"\n";
        break;
    case LabelLanguage::Zpl:
    case LabelLanguage::EscLabel: {
        // Height and width are the base size times the magnification: font 2 with vMag 3 and hMag
        // 2 gives ^ABN,33,14.
        const ZplFont& f = kZplFonts[std::clamp(font, 1, 7) - 1];
        m_bytes.append("^FO").append(QByteArray::number(h)).append(',').append(QByteArray::number(v)).append("^A").append(f.name);
        m_bytes.append("N,").append(QByteArray::number(f.height * std::clamp(vMag, 1, 9))).append(',');
        m_bytes.append(QByteArray::number(f.width * std::clamp(hMag, 1, 9))).append("^FH^FD").append(data).append("^FS\n");
        break;
    }
    case LabelLanguage::None:
        break;
    }
}

void LabelDocument::barcode(LabelBarcode kind, double vertical, double horizontal, int wide, int narrow, double height, bool withDigits,
                            const QString& data)
{
    if (!m_open)
        open();
    // Throws before the field is started. The characters that pass are plain ASCII, so the Latin-1
    // conversion loses nothing.
    const QByteArray code = checkedBarcode(kind, data).toLatin1();
    const int v = coord(vertical);
    const int h = coord(horizontal);
    const int tall = coord(height);
    wide = std::max(wide, 1);
    // At least 1, as narrow is the divisor of the ZPL ratio below.
    narrow = std::max(narrow, 1);
    switch (m_settings.language) {
    case LabelLanguage::Ppla: {
        // F/f EAN-13, O/o Code 93; the capital prints the digits under the bars.
        char id = kind == LabelBarcode::Ean13 ? 'F' : 'O';
        if (!withDigits)
            id = char(id + ('a' - 'A'));
        // The height has three digits, so in metric mode bars above 99.9 mm are held at 999.
        m_bytes += "1" + QByteArray(1, id) + pplaDigit(wide) + pplaDigit(narrow) + digits(tall, 3) + digits(v, 4) + digits(h, 4) + code
                   + "\r";
        break;
    }
    case LabelLanguage::Pplb:
    case LabelLanguage::Epl2:
        // Narrow comes before wide here, the reverse of PPLA. E30 selects EAN-13 and 9 selects
        // Code 93.
        m_bytes += "B" + QByteArray::number(h) + "," + QByteArray::number(v) + ",0," + (kind == LabelBarcode::Ean13 ? "E30" : "9") + ","
                   + QByteArray::number(narrow) + "," + QByteArray::number(wide) + "," + QByteArray::number(tall) + ","
                   + (withDigits ? "B" : "N") + ",\"" + code + "\"\n";
        break;
    case LabelLanguage::Zpl:
    case LabelLanguage::EscLabel: {
        // ZPL takes the wide bar as a ratio between 2.0 and 3.0: wide 5 over narrow 2 gives 2.5,
        // while equal widths are raised to 2.0.
        const double ratio = std::clamp(double(wide) / double(narrow), 2.0, 3.0);
        const QByteArray height = QByteArray::number(tall);
        m_bytes.append("^FO").append(QByteArray::number(h)).append(',').append(QByteArray::number(v)).append("^BY");
        m_bytes.append(QByteArray::number(narrow)).append(',').append(QByteArray::number(ratio, 'f', 1)).append(',').append(height);
        m_bytes.append(kind == LabelBarcode::Ean13 ? "^BEN," : "^BAN,").append(height).append(withDigits ? ",Y,N" : ",N,N");
        // Code 93 has one parameter more, which keeps its check digit out of the printed text.
        if (kind != LabelBarcode::Ean13)
            m_bytes.append(",N");
        m_bytes.append("^FD").append(code).append("^FS\n");
        break;
    }
    case LabelLanguage::None:
        break;
    }
}

void LabelDocument::close(int copies)
{
    // Closing with nothing added still gives a complete job, a blank label.
    if (!m_open)
        open();
    // Zero or a negative count prints one copy; the upper limit fits the four digits of the PPLA
    // field.
    copies = std::clamp(copies, 1, 9999);
    switch (m_settings.language) {
    case LabelLanguage::Ppla:
        m_bytes += "Q" + digits(copies, 4) + "\rE\r";
        break;
    case LabelLanguage::Pplb:
    case LabelLanguage::Epl2:
        m_bytes += "P" + QByteArray::number(copies) + "\n";
        break;
    case LabelLanguage::Zpl:
    case LabelLanguage::EscLabel:
        m_bytes += "^PQ" + QByteArray::number(copies) + "\n^XZ\n";
        break;
    case LabelLanguage::None:
        break;
    }
    // The next field starts a new header, so several labels can collect in the buffer before
    // take().
    m_open = false;
}

// Empties the buffer but does not end an open label, so it belongs after close(); fields added to
// a label taken half way would follow without a header.
QByteArray LabelDocument::take()
{
    QByteArray out;
    out.swap(m_bytes);
    return out;
}

// Turns what the user typed into a port text for PrinterPortAddress. An empty result means
// refusal, with the reason in error when the caller passed one.
QString LabelPortTarget(const QString& portText, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString text = portText.trimmed();
    // The prompt text of the input field counts as no port at all.
    if (text.isEmpty() || text == QLatin1String("Digite a porta"))
        return refuse(QStringLiteral("Porta da impressora de etiquetas não informada"));
    if (text.startsWith(QLatin1String("\\\\")))
        return refuse(QStringLiteral("A porta %1 é uma impressora compartilhada do Windows; informe o dispositivo (USB:/dev/usb/lp0), "
                                     "a porta serial ou o endereço de rede (host:9100)")
                          .arg(text));
    // Windows numbers from 1 and the device files from 0, so LPT1 becomes /dev/lp0. LPT4 and above
    // do not match and end in the refusal below.
    static const QRegularExpression lpt(QStringLiteral("^LPT([1-3])$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = lpt.match(text); m.hasMatch())
        return QStringLiteral("/dev/lp%1").arg(m.captured(1).toInt() - 1);
    QString target = text;
    if (text.startsWith(QLatin1String("USB:"), Qt::CaseInsensitive))
        target = text.mid(4).trimmed();
    // A host needs at least two characters before the colon, so a drive letter as in C:9100 is not
    // taken for one. A bare "USB:" leaves an empty target, which is refused here too.
    static const QRegularExpression known(QStringLiteral("^(COM[0-9]+(:.*)?|/dev/.+|file:.+|capture(:.*)?|[^/\\\\:\\s]{2,}:[0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!known.match(target).hasMatch())
        return refuse(QStringLiteral("Porta de impressora de etiquetas não reconhecida: %1").arg(text));
    return target;
}

QStringList FindUsbLabelPrinters(const QString& deviceDir)
{
    QStringList out;
    const QDir dir(deviceDir);
    // QDir lists device nodes only when System is asked for. A missing directory gives an empty
    // list, and the sort is by name, so lp10 comes before lp2.
    for (const QString& name : dir.entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files, QDir::Name))
        out << QStringLiteral("USB:") + dir.absoluteFilePath(name);
    return out;
}

LabelPrinter::LabelPrinter(LabelSettings settings)
    : m_settings(std::move(settings))
{
}

LabelPrinter::~LabelPrinter() = default;

// The port is replaced only once the new one has opened, so a failed attempt leaves the previous
// one as it was.
void LabelPrinter::activate()
{
    if (m_settings.language == LabelLanguage::None)
        throw LabelPrinterError(QStringLiteral("Modelo de impressora de etiquetas não informado"));
    QString error;
    const QString target = LabelPortTarget(m_settings.port, &error);
    // An empty target always comes with its reason already in error.
    if (target.isEmpty())
        throw LabelPrinterError(error);
    const std::optional<PrinterPortAddress> address = PrinterPortAddress::parse(target, &error);
    if (!address)
        throw LabelPrinterError(error);
    try {
        m_port = OpenPrinterPort(*address);
    } catch (const PosPrinterError& e) {
        throw LabelPrinterError(e.message());
    }
}

// From here on send() refuses until activate() succeeds again; calling this twice does no harm.
void LabelPrinter::deactivate()
{
    m_port.reset();
}

void LabelPrinter::send(const QByteArray& bytes)
{
    if (!m_port)
        throw LabelPrinterError(QStringLiteral("Impressora não Ativa, verifique as conexões !"));
    try {
        m_port->write(bytes);
    } catch (const PosPrinterError& e) {
        // Translated because the worker in LabelPrintTask catches only LabelPrinterError; another
        // exception leaving that thread would end the program.
        throw LabelPrinterError(e.message());
    }
}
