#pragma once
// Thermal label printers driven on their own: the command languages PPLA, PPLB,
// ZPL II, EPL2 and EscLabel written from the makers' programming manuals, the
// port text of the label settings, and the USB printers this machine shows.
//
// A LabelDocument gathers the bytes of one or more labels in the chosen language
// (open, texts and bar codes at a position, close with copies); a LabelPrinter owns
// the port and writes them. Positions are (vertical, horizontal) in the settings'
// unit: Native is each language's own (PPLA tenths of a millimetre in its metric
// mode, dots for the others), Millimetres is converted at the settings' resolution.
// PPLA counts rows from the bottom of the label, the others from the top.
// Errors are LabelPrinterError, in Portuguese, for the operator.

#include "platform/base/TivraError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class PrinterPort;

class LabelPrinterError final : public TivraError
{
public:
    explicit LabelPrinterError(const QString& message)
        : TivraError(message)
    {
    }
};

// Stored as these numbers (the settings' model column).
enum class LabelLanguage { None = 0, Ppla = 1, Pplb = 2, Zpl = 3, Epl2 = 4, EscLabel = 5 };
enum class LabelDpi { Dpi203 = 0, Dpi300 = 1, Dpi600 = 2 };
enum class LabelUnit { Native, Millimetres };
enum class LabelBarcode { Ean13, Code93 };

QString LabelLanguageName(LabelLanguage language);
int LabelDotsPerMm(LabelDpi dpi); // 8, 12, 24

struct LabelSettings {
    LabelLanguage language = LabelLanguage::None;
    LabelDpi dpi = LabelDpi::Dpi203;
    QString port;
    LabelUnit unit = LabelUnit::Native;
    double marginLeft = 0; // in the unit; 0 = not sent
    int advance = 0;       // PPLA stop position after a label; 0 = not sent
    bool clearMemory = true;
    int temperature = -1;  // darkness/heat; -1 = the printer's own
    int speed = -1;        // -1 = the printer's own
};

class LabelDocument
{
public:
    // Throws LabelPrinterError for LabelLanguage::None.
    explicit LabelDocument(const LabelSettings& settings);

    void open();
    // font: PPLA 0-9, PPLB/EPL2 1-5, ZPL/EscLabel 1-7 (the bitmap fonts A B D E F G H);
    // magnification 1-24 (PPLA), 1-9 (others). Control characters become blanks.
    void text(double vertical, double horizontal, int font, int hMag, int vMag, const QString& text);
    // wide and narrow bar widths in dots, height in the unit. An EAN-13 needs its
    // 13 digits with a right check digit; Code 93 takes digits, capitals and " -.$/+%".
    void barcode(LabelBarcode kind, double vertical, double horizontal, int wide, int narrow, double height, bool withDigits,
                 const QString& data);
    void close(int copies = 1);

    const QByteArray& bytes() const { return m_bytes; }
    QByteArray take();
    LabelLanguage language() const { return m_settings.language; }

private:
    int coord(double value) const;
    QByteArray encodeText(const QString& text) const;

    LabelSettings m_settings;
    QByteArray m_bytes;
    bool m_open = false;
};

// The settings' port text as a port of the receipt-printer layer: "USB:" + device,
// "LPT1".."LPT3" (/dev/lp0..), serial lines, "host:port", "file:path", "capture[:n]".
// A Windows printer share ("\\host\ZEBRA") or any other text is refused with the
// reason (an empty target), so nothing is written to a stray file.
QString LabelPortTarget(const QString& portText, QString* error);

// "USB:/dev/usb/lp0" for every printer device the system shows.
QStringList FindUsbLabelPrinters(const QString& deviceDir = QStringLiteral("/dev/usb"));

class LabelPrinter
{
public:
    explicit LabelPrinter(LabelSettings settings);
    ~LabelPrinter();
    LabelPrinter(const LabelPrinter&) = delete;
    LabelPrinter& operator=(const LabelPrinter&) = delete;

    const LabelSettings& settings() const { return m_settings; }
    // Opens the port; throws LabelPrinterError (no model, bad port, port that does not open).
    void activate();
    void deactivate();
    bool isActive() const { return m_port != nullptr; }
    // Throws LabelPrinterError: "Impressora não Ativa, verifique as conexões !" when
    // not active, the port's error when the write fails.
    void send(const QByteArray& bytes);

private:
    LabelSettings m_settings;
    std::unique_ptr<PrinterPort> m_port;
};
