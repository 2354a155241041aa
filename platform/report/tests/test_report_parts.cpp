// The pieces the layout is made of: line wrapping, bar-code symbols and the running
// totals.
#include "platform/report/BarcodeSymbol.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportTotal.h"
#include "platform/report/tests/PageRecorder.h"

#include <gtest/gtest.h>

namespace {

// Each case compares the whole list of lines, so an extra or missing line fails as surely as a
// wrong break. In "um dois tres quatro", "um dois" takes 7 characters and " tres" would bring it
// to 12, past the 10 that fit; "tres quatro" would take 11, so those two part as well.
TEST(WrapText, BreaksAtBlanksKeepsLineBreaksAndCutsWordsLongerThanTheLine)
{
    // 10 pt: 2 mm a character, so a 20 mm line holds 10.
    const struct {
        const char* name;
        const char* text;
        // A long word does not start in the room left on a line: after "ab" the twelve letters
        // move to a line of their own, are cut at ten and leave "kl".
        QStringList lines;
    } cases[] = {
        {"fits", "curto", {"curto"}},
        {"exactly the width", "0123456789", {"0123456789"}},
        {"breaks at the last blank that fits", "um dois tres quatro", {"um dois", "tres", "quatro"}},
        {"keeps its own line breaks", "a\nb\r\nc", {"a", "b", "c"}},
        {"keeps an empty line inside", "a\n\nb", {"a", "", "b"}},
        {"drops a trailing line break", "a\n", {"a"}},
        {"long word cut at characters", "abcdefghijklmnopqrstuvwxyz", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"long word after a short one", "ab abcdefghijkl", {"ab", "abcdefghij", "kl"}},
        {"empty text is one empty line", "", {""}},
        {"fitting words keep one blank between them", "um  dois", {"um dois"}},
        {"blanks at the ends go", " um dois ", {"um dois"}},
    };
    FixedMeasurer m;
    ReportFont font;
    font.pointSize = 10;
    for (const auto& c : cases)
        EXPECT_EQ(WrapText(QString::fromLatin1(c.text), 20, font, m), c.lines) << c.name;
}

TEST(Barcode, SymbolsForTheDataTheirSymbologiesTake)
{
    // The check digit of an EAN-13 given with 12 digits is added; given with 13 it
    // must be right.
    EXPECT_EQ(EncodeBarcode(BarcodeType::Ean13, QStringLiteral("400638133393")).humanText, "4006381333931");
    // The check digit holds because the twelve digits before it, weighted 1 and 3 in turn, add up
    // to 20 + 69 = 89, and 1 brings that to 90.
    const BarcodeSymbol ean = EncodeBarcode(BarcodeType::Ean13, QStringLiteral("4006381333931"));
    EXPECT_EQ(ean.humanText, "4006381333931");
    EXPECT_FALSE(ean.bars.empty());
    // 95 modules between the quiet zones: at least that wide, bars inside the symbol.
    EXPECT_GE(ean.size.width(), 95);
    for (const QRectF& bar : ean.bars)
        EXPECT_TRUE(QRectF(QPointF(0, 0), ean.size).contains(bar)) << bar.x();

    const QString key = QStringLiteral("35240112345678000195550010000001231000001234");
    // The bound below comes to 297 modules. One symbol per digit would take 44 * 11 = 484 for the
    // digits alone, so it also proves that they are packed in pairs.
    const BarcodeSymbol access = EncodeBarcode(BarcodeType::Code128C, key);
    EXPECT_EQ(access.humanText, key);
    // Subset C: start, 22 digit pairs, check and stop of 11 modules, the stop 13.
    EXPECT_LE(access.size.width(), 11 * 24 + 13 + 20 + 1e-6);

    // A boleto's 44 digits: 22 pairs of five bars each, two bars to start and two to stop.
    const QString boleto = QStringLiteral("75691306980101234561500200800163140300000150");
    // Of each pair, the first digit sets the widths of five bars and the second those of the
    // spaces between them. The 44 digits therefore give 110 bars, and 114 with the start and stop.
    const BarcodeSymbol i25 = EncodeBarcode(BarcodeType::Interleaved2of5, boleto);
    EXPECT_EQ(i25.humanText, boleto);
    EXPECT_EQ(i25.bars.size(), 22u * 5 + 4);

    const BarcodeSymbol qr = EncodeBarcode(BarcodeType::QrCode, QStringLiteral("https://nfce.exemplo/qrcode?p=35240112345678|2|1"));
    EXPECT_TRUE(qr.square());
    EXPECT_DOUBLE_EQ(qr.size.width(), qr.size.height());
    EXPECT_GT(qr.bars.size(), 100u);
}

TEST(Barcode, RefusedDataSaysWhy)
{
    const struct {
        const char* name;
        BarcodeType type;
        const char* data;
        // Only the start of the message has to match, so an entry that ends early, such as the
        // ones for 12AB, leaves the rest of the wording open.
        const char* message;
    } cases[] = {
        {"EAN with a letter", BarcodeType::Ean13, "40063813339A", "Código de barras EAN-13 inválido [40063813339A]: são necessários 12 ou 13 dígitos"},
        {"EAN too short", BarcodeType::Ean13, "4006381", "Código de barras EAN-13 inválido [4006381]: são necessários 12 ou 13 dígitos"},
        {"EAN with a wrong check digit", BarcodeType::Ean13, "4006381333932", "Código de barras EAN-13 inválido [4006381333932]: "},
        {"128C odd count", BarcodeType::Code128C, "123", "Código de barras Code 128C inválido [123]: são necessários dígitos em número par"},
        {"128C letters", BarcodeType::Code128C, "12AB", "Código de barras Code 128C inválido [12AB]"},
        {"128 control character", BarcodeType::Code128, "A\tB", "Código de barras Code 128 inválido"},
        {"no data", BarcodeType::QrCode, "", "Código de barras QR Code inválido []: sem dados"},
        {"93 small letter", BarcodeType::Code93, "ab12", "Código de barras Code 93 inválido [ab12]: caractere não permitido"},
        {"93 no data", BarcodeType::Code93, "", "Código de barras Code 93 inválido []: sem dados"},
        {"2 of 5 odd count", BarcodeType::Interleaved2of5, "12345", "Código de barras 2 de 5 intercalado inválido [12345]: são necessários dígitos em número par"},
        {"2 of 5 letters", BarcodeType::Interleaved2of5, "12AB", "Código de barras 2 de 5 intercalado inválido [12AB]"},
    };
    for (const auto& c : cases) {
        // Accepted data is reported without ending the test, so the remaining cases still run.
        try {
            EncodeBarcode(c.type, QString::fromLatin1(c.data));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << c.name << ": " << qPrintable(e.message());
        }
    }
}

TEST(TotalAccumulator, AmountsAddUpExactlyAndCountsCount)
{
    TotalAccumulator t;
    EXPECT_EQ(t.sum().value<Money>(), Money());
    // Ten times 0.1 is exactly 1 in Money, where doubles would give 0.9999999999999999. The 3 and
    // the "1,5", read with a decimal comma, bring it to 5.5; the null value and "abc" leave it
    // alone.
    for (int i = 0; i < 10; ++i)
        t.add(QVariant::fromValue(*Money::parse(QStringLiteral("0.1"))));
    t.add(3);
    t.add(QStringLiteral("1,5"));
    t.add(QVariant());
    t.add(QStringLiteral("abc"));
    EXPECT_EQ(t.sum().value<Money>(), *Money::parse(QStringLiteral("5.5")));
    // One double turns the whole sum into a double, 5.5 + 0.25 = 5.75, so whoever reads the sum
    // has to look at its type first.
    t.add(0.25);
    EXPECT_EQ(t.sum().typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(t.sum().toDouble(), 5.75);
    // The count is separate from the amounts: fifteen calls of add() went before, yet two of
    // count() give 2.
    t.count();
    t.count();
    EXPECT_EQ(t.counted(), 2);
    t.reset();
    EXPECT_EQ(t.counted(), 0);
    EXPECT_EQ(t.sum().value<Money>(), Money());
}

} // namespace
