#pragma once
// One laid-out page: what to draw and where, in millimetres from the paper's corner.
// The engine fills one page at a time and hands it to a ReportPageSink; nothing keeps
// it after that. Plain value types.

#include "platform/report/BarcodeSymbol.h"
#include "platform/report/ReportElement.h"
#include "platform/report/ReportFont.h"

#include <QByteArray>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct PageItem {
    enum class Kind { Text, Lines, Line, Box, Image, Barcode };

    Kind kind = Kind::Text;
    QRectF rect;
    QString text;        // Text; Barcode: the digits under the bars (empty: none)
    QStringList lines;   // Lines: already wrapped, one per line height
    double lineHeight = 0;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QLineF line;
    double penWidth = 0.2;
    QByteArray imageData;
    QString imageFile;
    ImageFit imageFit = ImageFit::Stretch;
    std::shared_ptr<const BarcodeSymbol> barcode;
};

struct ReportPage {
    int number = 0;
    int count = 0; // 0 when the report was laid out in one pass
    QSizeF size;   // millimetres
    std::vector<PageItem> items;
};
