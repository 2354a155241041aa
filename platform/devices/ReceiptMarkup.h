#pragma once
// The tag markup of receipt texts, read into a list of steps that a command set
// turns into printer bytes:
//   <n>..</n> bold   <e>..</e> expanded (double width)   <a>..</a> double height
//   <c>..</c> condensed   <ce>..</ce> centred   <ad>..</ad> right   <ae>..</ae> left
//   <ean8>, <ean13>, <code39>, <code128> bar codes with their data, <qrcode> a QR code
//   </corte_total>, </corte_parcial> cut   <abre_gaveta>1</abre_gaveta> (or
//   </abre_gaveta>) drawer 1 or 2   </logo> the stored logo   </zera> every style off
// Tag names ignore case; anything else between "<" and ">" is text. Pure; never throws.

#include <QList>
#include <QString>

struct ReceiptStep {
    enum class Kind {
        Text,        // text: characters of one line
        LineEnd,
        Bold,        // on
        Expanded,    // on
        DoubleHeight,// on
        Condensed,   // on
        Align,       // value: 0 left, 1 centre, 2 right
        Reset,       // every style off, left aligned
        Cut,         // on: partial
        Drawer,      // value: 1 or 2
        Barcode,     // text: data; symbology
        QrCode,      // text: data
        Logo,
    };
    enum class Symbology { Ean8, Ean13, Code39, Code128 };

    Kind kind = Kind::Text;
    bool on = false;
    int value = 0;
    QString text;
    Symbology symbology = Symbology::Ean13;
};

// translateTags false: the whole text is text. ignoreTags: known tags are dropped
// (the data of a bar code or QR code stays as text).
QList<ReceiptStep> ParseReceiptMarkup(const QString& text, bool translateTags = true, bool ignoreTags = false);

// "EAN13", "CODE128", ...
QString SymbologyName(ReceiptStep::Symbology symbology);
