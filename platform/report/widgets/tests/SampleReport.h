#pragma once
// The sample report of the output tests: orders grouped by salesman with their
// totals, the company's logo and name in the page header with the print date and
// "Página N de M", the access key of each order as a Code 128C bar code, a memo that
// grows, the items in a sub-report with their EAN-13 codes and a QR code in the
// summary. Owns its pipelines; needs a GUI application (the logo is drawn).

#include "platform/base/Money.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"

#include <QByteArray>
#include <QStringList>

struct SampleReport {
    SampleReport();

    // The logo (a PNG of 120 x 40 pixels) and the same picture as JPEG and BMP.
    static QByteArray logo(const char* format);
    static QString orderKey(int order);

    MemoryPipeline company;
    MemoryPipeline orders;
    MemoryPipeline items;
    Report report;
    // What the pages must show, worked out from the rows as they are added.
    struct Seller {
        QString name;
        Money sum;
        int orders = 0;
        QString total() const;
    };
    std::vector<Seller> sellers;
    QString grandTotal;
    int orderCount = 0;
    QStringList eans; // with their check digits
    QString qrText;
};
