// The scan rules every counter shares: which bar codes a code is looked up as, and
// which of the products found it keys, as a table of scans over one small catalogue.
#include "core/lookups/ScannedProduct.h"

#include <gtest/gtest.h>

namespace {

// Worked on 2012300015002: 2, then 0123 for CCCC, 0, then 001500 for TTTTTT, and 2 as the check
// digit X. CCCC without its leading zero is the product code 123.
const QString kLayout = QStringLiteral("2CCCC0TTTTTTX");

} // namespace

TEST(ScannedProduct, TheCodesOneLookupAsksFor)
{
    const struct {
        const char* name;
        const char* typed;
        QString layout;
        // Three codes or none. The first and last are the code itself, with a leading 0 added when
        // it has 12 digits; the middle one is the label's product code or, without a label, the
        // code as typed.
        QStringList codes;
    } cases[] = {
        {"an EAN-13 without a layout", " 7891000100103 ", QString(), {"7891000100103", "7891000100103", "7891000100103"}},
        {"a 12-digit code, its EAN-13 form first", "789100010010", QString(), {"0789100010010", "789100010010", "0789100010010"}},
        {"a scale label adds its product code", "2012300015002", kLayout, {"2012300015002", "123", "2012300015002"}},
        {"a wrong check digit reads no label", "2012300015003", kLayout, {"2012300015003", "2012300015003", "2012300015003"}},
        {"a code shorter than the layout reads no label", "20123", kLayout, {"20123", "20123", "20123"}},
        {"nothing typed", "  ", kLayout, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScannedLookupCodes(ReadScannedCode(QString::fromLatin1(c.typed), c.layout)), c.codes);
    }
}

TEST(ScannedProduct, WhichProductAScanKeys)
{
    // What the lookup found for each scan: bar code and weighed flag.
    const QList<ScannedMatch> unitAndWeighed = {{"123", true}, {"2012300015002", false}};
    // The order of preference is a product sold by the unit with the scanned code, then the
    // label's weighed product, then a weighed product with the scanned code. The position in found
    // does not decide it.
    const struct {
        const char* name;
        const char* typed;
        QList<ScannedMatch> found;
        // Index into found, or -1 when no product is keyed.
        int row;
        bool byLabel;
    } cases[] = {
        {"a product sold by the unit with the code", "7891000100103", {{"7891000100103", false}}, 0, false},
        {"a unit product's bar code is never read as a label", "2012300015002", unitAndWeighed, 1, false},
        {"the label's weighed product", "2012300015002", {{"123", true}}, 0, true},
        {"the label names a product sold by the unit: none", "2012300015002", {{"123", false}}, -1, false},
        {"a weighed product with the code as typed", "123", {{"123", true}}, 0, false},
        {"the label's product before a weighed one with the code", "2012300015002", {{"2012300015002", true}, {"123", true}}, 1, true},
        {"a weighed product with the code when the label names none", "2012300015002", {{"2012300015002", true}}, 0, false},
        {"the EAN-13 form before the code as typed", "789100010010", {{"789100010010", false}, {"0789100010010", false}}, 1, false},
        {"nothing found", "7891000200209", {}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is passed for ordinary bar codes too, which must come out as no label.
        const ScannedPick pick = PickScannedProduct(ReadScannedCode(QString::fromLatin1(c.typed), kLayout), c.found);
        EXPECT_EQ(pick.row, c.row);
        EXPECT_EQ(pick.byLabel, c.byLabel);
    }
}
