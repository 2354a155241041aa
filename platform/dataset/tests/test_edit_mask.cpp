// Edit masks of the data modules: the Qt input mask a line edit gets, the field value
// read back from what the edit shows, and the stored value laid into the mask for print.
#include "platform/dataset/EditMask.h"

#include <gtest/gtest.h>

namespace {

// Runs small tables of masks through EditMask and FormatMaskText and compares the results as
// strings. The first table builds an EditMask per row and checks its Qt input mask and the field
// value recovered from the displayed text. The second goes the other way, from a stored value to
// the text printed for it, so a pair such as 01310100 and 01310-100 is pinned in both directions.
TEST(EditMask, DocumentMasksConvertAndStripTheirLiterals)
{
    // Digit placeholders swap between the two notations: the mask's 0 becomes Qt's 9 and its 9
    // becomes Qt's 0. The second mask section decides about literals: with 1 the display 01310-100
    // comes back whole, with 0 the quoted A is dropped and 123A gives 123.
    const struct {
        const char* name;
        const char* mask;
        const char* inputMask;
        const char* display;
        const char* value;
    } cases[] = {
        {"CEP", MaskCep, "00000-000;_", "01310-100", "01310100"},
        {"CPF", MaskCpf, "000.000.000-00;_", "123.456.789-09", "12345678909"},
        {"CNPJ", MaskCnpj, "00.000.000/0000-00;_", "12.345.678/0001-95", "12345678000195"},
        {"telephone", MaskPhone, "(00)0000-0000;_", "(11)3333-4444", "1133334444"},
        {"mobile", MaskMobile, "(00)00000-0000;_", "(11)98765-4321", "11987654321"},
        {"half typed", MaskCep, "00000-000;_", "013__-___", "013"},
        {"nothing typed", MaskCep, "00000-000;_", "_____-___", ""},
        {"literals saved", "99999-999;1;_", "00000-000;_", "01310-100", "01310-100"},
        {"required digits and a quoted mask letter", "000\\A;0;*", "999\\A;*", "123A", "123"},
    };
    for (const auto& c : cases) {
        const EditMask m{QString::fromLatin1(c.mask)};
        EXPECT_EQ(m.inputMask(), QString::fromLatin1(c.inputMask)) << c.name;
        EXPECT_EQ(m.valueFromDisplay(QString::fromLatin1(c.display)), QString::fromLatin1(c.value)) << c.name;
    }
    EXPECT_TRUE(EditMask("").isEmpty());
}

TEST(EditMask, StoredValuesPrintLaidIntoTheMask)
{
    // Digits that do not fill the mask leave blanks, and ! picks the side: eight digits in the
    // ten-place telephone mask leave the area code empty, (__)3333-4444.
    const struct {
        const char* name;
        const char* mask;
        const char* value;
        const char* text;
    } cases[] = {
        {"CEP", MaskCep, "01310100", "01310-100"},
        {"CPF", MaskCpf, "12345678909", "123.456.789-09"},
        {"CNPJ", MaskCnpj, "12345678000195", "12.345.678/0001-95"},
        {"telephone", MaskPhone, "1133334444", "(11)3333-4444"},
        {"invoice number", "000.000.000;0", "000000123", "000.000.123"},
        {"short value fills from the start", MaskCep, "013", "013__-___"},
        {"short value after ! fills from the end", MaskPhone, "33334444", "(__)3333-4444"},
        {"long value keeps what fits", MaskCep, "0131010099", "01310-100"},
        {"empty value prints nothing", MaskCep, "", ""},
        {"blank value prints nothing", MaskCep, "   ", ""},
        {"value saved with its literals", "99999-999;1;_", "01310-100", "01310-100"},
        {"upper case", ">LL-99;0; ", "sp12", "SP-12"},
        {"no mask", "", "abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMaskText(QString::fromLatin1(c.mask), QString::fromLatin1(c.value)), QString::fromLatin1(c.text)) << c.name;
}

} // namespace
