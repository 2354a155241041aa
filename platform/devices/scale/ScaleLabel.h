#pragma once
// The in-store bar code that a price-computing scale prints on its labels, read
// by the shop's layout (the company's and terminal's "Prefixo Balança"). The
// layout lines up with the code position by position: positions marked C hold the
// product code, P the weight in thousandths of a kilogram, T the total price in
// hundredths of a real; any other character (the prefix digit, the check digit,
// a filler) stands for a position that is not read. "2CCCC0TTTTTTX" reads
// "2012300015002" as product 123, total R$ 15,00.
// A code is refused when the layout or the code is shorter than 13 characters,
// the code is not all digits or is shorter than the layout, its EAN check digit
// is wrong, or the layout marks no product code. Pure functions; none throws.

#include "platform/base/Money.h"

#include <QString>

#include <optional>

struct ScaleLabel {
    // The code's C digits as a number, without leading zeros ("01234" is "1234",
    // "00000" is "0"): how weighed products keep it in PRD_BARCODE.
    QString productCode;
    // Present when the layout has P positions: kilograms.
    std::optional<Money> weight;
    // Present when the layout has T positions: reais.
    std::optional<Money> total;

    bool hasTotal() const { return total && *total > Money(); }
};

// Layout and code are read trimmed, the layout's letters in either case. nullopt
// with the reason in Portuguese when the code cannot be read by the layout.
std::optional<ScaleLabel> DecodeScaleLabel(const QString& layout, const QString& code, QString* error = nullptr);
