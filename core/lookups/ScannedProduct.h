#pragma once
// What a code scanned or typed at a counter stands for, shared by every counter
// that sells by bar code (the pre-sale, the point of sale): the bar code of a
// product (a 12-digit code also in its EAN-13 form with a leading zero, that form
// first), or, read by the company's scale-label layout, the weighed product the
// label names with the total it prints. One lookup asks for every candidate at once
// (ScannedLookupCodes); PickScannedProduct then says which row the scan keys. Pure
// functions; none throws.

#include "platform/devices/scale/ScaleLabel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ScannedCode {
    // The bar codes the code may be, in the order they are preferred.
    QStringList barcodes;
    // Present when the layout reads the code as a scale label.
    std::optional<ScaleLabel> label;
};

// `typed` trimmed; an empty layout reads no label.
ScannedCode ReadScannedCode(const QString& typed, const QString& layout);

// The bar codes one lookup asks for: the code's own forms, then the label's product
// code; always three, the last ones repeating the first (a statement prepared once
// binds three values), empty for an empty code.
QStringList ScannedLookupCodes(const ScannedCode& scan);

// One product the lookup found: its bar code as stored and whether it is weighed.
struct ScannedMatch {
    QString barcode;
    bool weighed = false;
};

struct ScannedPick {
    int row = -1;         // index into the matches; -1 when none is keyed
    bool byLabel = false; // the label's product: its total decides the quantity
};

// The product keyed, in this order: one sold by the unit whose bar code is the code
// itself (so a bar code such a product holds is never read as a label), the weighed
// product the label names, then a weighed product whose bar code is the code.
ScannedPick PickScannedProduct(const ScannedCode& scan, const QList<ScannedMatch>& matches);
