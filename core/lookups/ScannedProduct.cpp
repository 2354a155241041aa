/*
 * Carries a counter code from text to a chosen row: ReadScannedCode lists its possible readings,
 * ScannedLookupCodes flattens them for the query, and PickScannedProduct ranks what came back. The
 * same ScannedCode must go to both later steps, since the pick compares the rows with it again.
 */
#include "core/lookups/ScannedProduct.h"

ScannedCode ReadScannedCode(const QString& typed, const QString& layout)
{
    ScannedCode scan;
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return scan;
    // A 12-digit code is an EAN-13 without its leading zero: that form first.
    if (code.size() == 12)
        scan.barcodes << QLatin1Char('0') + code;
    scan.barcodes << code;
    if (!layout.trimmed().isEmpty())
        scan.label = DecodeScaleLabel(layout, code);
    return scan;
}

QStringList ScannedLookupCodes(const ScannedCode& scan)
{
    if (scan.barcodes.isEmpty())
        return {};
    QStringList codes = scan.barcodes;
    if (scan.label)
        codes << scan.label->productCode;
    // Code 12345678 without a label becomes three copies of itself; a 12-digit code with a label
    // already fills the three places.
    while (codes.size() < 3)
        codes << codes.first();
    return codes;
}

ScannedPick PickScannedProduct(const ScannedCode& scan, const QList<ScannedMatch>& matches)
{
    // Stored codes are trimmed before the comparison; the typed code was trimmed on reading.
    const auto find = [&matches](const QString& barcode, bool weighed) {
        for (int i = 0; i < matches.size(); ++i)
            if (matches[i].weighed == weighed && matches[i].barcode.trimmed() == barcode)
                return i;
        return -1;
    };
    for (const QString& barcode : scan.barcodes)
        if (const int row = find(barcode, false); row >= 0)
            return {row, false};
    if (scan.label)
        if (const int row = find(scan.label->productCode, true); row >= 0)
            return {row, true};
    for (const QString& barcode : scan.barcodes)
        if (const int row = find(barcode, true); row >= 0)
            return {row, false};
    return {};
}
