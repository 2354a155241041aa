#pragma once
// A bar code as bars: rectangles in module units (the symbol's narrowest bar is 1
// wide) that the painting side scales into an element's frame, and the digits to
// print under a linear code. EncodeBarcode checks the data against its symbology
// and throws ReportError with the reason when it is refused. Plain value type.

#include "platform/report/ReportElement.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

struct BarcodeSymbol {
    BarcodeType type = BarcodeType::Code128;
    QSizeF size;               // the whole symbol, quiet zones included
    std::vector<QRectF> bars;  // dark modules
    QString humanText;         // what a linear code shows under its bars
    bool square() const { return type == BarcodeType::QrCode; }
};

BarcodeSymbol EncodeBarcode(BarcodeType type, const QString& data);
