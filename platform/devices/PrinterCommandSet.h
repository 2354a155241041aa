#pragma once
// The bytes one printer family sends for each receipt step, and the rendering of a
// parsed receipt into those bytes. The defaults speak ESC/POS (Epson); the other
// families override what differs. One immutable instance per model, shared; the
// plain-text model has a renderer of its own (blanks for alignment, the data of bar
// codes as text). Never throws.

#include "platform/devices/PosPrinterSettings.h"
#include "platform/devices/ReceiptMarkup.h"

#include <QByteArray>
#include <QList>

class PrinterCommandSet
{
public:
    struct Style {
        bool bold = false;
        bool expanded = false;
        bool doubleHeight = false;
        bool condensed = false;
        int align = 0;
    };

    explicit PrinterCommandSet(int model) : m_model(model) {}
    virtual ~PrinterCommandSet() = default;

    int model() const { return m_model; }

    // nullptr for the plain-text model (and any number outside 1 to 5).
    static const PrinterCommandSet* forModel(int model);

    // What a print starts with: reset, code page 850, line spacing.
    virtual QByteArray setup(const PosPrinterSettings& settings) const;
    virtual QByteArray bold(bool on) const;
    // Called with the style already changed.
    virtual QByteArray expanded(const Style& style) const;
    virtual QByteArray doubleHeight(const Style& style) const;
    virtual QByteArray condensed(bool on) const;
    virtual QByteArray align(int align) const;
    virtual QByteArray feed(int lines) const;
    // The model's row of the cut table (PaperCutTable.h).
    QByteArray cut(bool partial) const;
    QByteArray drawer(int drawer) const;
    virtual QByteArray barcode(ReceiptStep::Symbology symbology, const QByteArray& data,
                               const PosPrinterSettings::Barcode& settings) const;
    virtual QByteArray qrcode(const QByteArray& data, const PosPrinterSettings::QrCode& settings) const;
    virtual QByteArray logo(const PosPrinterSettings::Logo& settings) const;

    // The body of a print (without setup()).
    QByteArray render(const QList<ReceiptStep>& steps, const PosPrinterSettings& settings) const;

private:
    int m_model;
};

// The plain-text model's body: every line aligned with blanks to settings.columns.
QByteArray RenderPlainText(const QList<ReceiptStep>& steps, const PosPrinterSettings& settings);
