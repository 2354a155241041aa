#include "platform/report/BarcodeSymbol.h"

#include "platform/report/ReportError.h"

#include <zint.h>

#include <memory>

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

QString typeName(BarcodeType type)
{
    switch (type) {
    case BarcodeType::Ean13:
        return QStringLiteral("EAN-13");
    case BarcodeType::Code128:
        return QStringLiteral("Code 128");
    case BarcodeType::Code128C:
        return QStringLiteral("Code 128C");
    case BarcodeType::QrCode:
        return QStringLiteral("QR Code");
    case BarcodeType::Code93:
        return QStringLiteral("Code 93");
    case BarcodeType::Interleaved2of5:
        return QStringLiteral("2 de 5 intercalado");
    }
    return QString();
}

[[noreturn]] void refuse(BarcodeType type, const QString& data, const QString& why)
{
    throw ReportError(QStringLiteral("Código de barras %1 inválido [%2]: %3").arg(typeName(type), data, why));
}

} // namespace

BarcodeSymbol EncodeBarcode(BarcodeType type, const QString& data)
{
    if (data.isEmpty())
        refuse(type, data, QStringLiteral("sem dados"));
    int symbology = BARCODE_CODE128;
    switch (type) {
    case BarcodeType::Ean13:
        // The symbology also takes EAN-8 and add-on lengths; this element prints EAN-13 only.
        if (!allDigits(data) || (data.size() != 12 && data.size() != 13))
            refuse(type, data, QStringLiteral("são necessários 12 ou 13 dígitos"));
        symbology = BARCODE_EANX;
        break;
    case BarcodeType::Code128C:
        // Subset C packs digit pairs; an odd count or any other character would make
        // the encoder switch subsets, which a reader of fiscal keys does not expect.
        if (!allDigits(data) || data.size() % 2 != 0)
            refuse(type, data, QStringLiteral("são necessários dígitos em número par"));
        symbology = BARCODE_CODE128;
        break;
    case BarcodeType::Code128:
        for (QChar c : data)
            if (c.unicode() < 32 || c.unicode() > 126)
                refuse(type, data, QStringLiteral("caractere não permitido"));
        symbology = BARCODE_CODE128;
        break;
    case BarcodeType::QrCode:
        symbology = BARCODE_QRCODE;
        break;
    case BarcodeType::Code93:
        // The symbology can shift into full ASCII, but readers of shelf labels are set
        // to the 43 plain characters; anything else is refused rather than shifted.
        for (QChar c : data)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                  || QStringLiteral(" -.$/+%").contains(c)))
                refuse(type, data, QStringLiteral("caractere não permitido"));
        symbology = BARCODE_CODE93;
        break;
    case BarcodeType::Interleaved2of5:
        // Digits go in pairs; for an odd count the encoder would add a leading zero,
        // which changes the data a reader gets.
        if (!allDigits(data) || data.size() % 2 != 0)
            refuse(type, data, QStringLiteral("são necessários dígitos em número par"));
        symbology = BARCODE_C25INTER;
        break;
    }

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        refuse(type, data, QStringLiteral("sem memória"));
    symbol->symbology = symbology;
    symbol->show_hrt = 0; // the painter writes the digits in the element's font
    symbol->input_mode = type == BarcodeType::QrCode ? UNICODE_MODE : DATA_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                     int(bytes.size()), 0);
    if (rc >= ZINT_ERROR)
        refuse(type, data, QString::fromLatin1(symbol->errtxt));

    BarcodeSymbol out;
    out.type = type;
    const zint_vector* v = symbol->vector;
    // The encoder draws a module two units wide at scale 1.
    const double unit = 0.5 / double(symbol->scale);
    out.size = QSizeF(v->width * unit, v->height * unit);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        out.bars.emplace_back(r->x * unit, r->y * unit, r->width * unit, r->height * unit);
    out.humanText = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    if (out.humanText.isEmpty() && type != BarcodeType::QrCode)
        out.humanText = data;
    return out;
}
