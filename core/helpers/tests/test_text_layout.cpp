/*
 * Checks the text helpers with fixed inputs and expected results, from padding and receipt columns
 * to splitting, counting and list-box codes. Three groups are table-driven: a row goes through
 * INSTANTIATE_TEST_SUITE_P into one TEST_P body, and its name field becomes the last part of the
 * test's name. GoogleTest therefore needs row names that are unique within a table and made of
 * letters, digits and underscores.
 */
#include "core/helpers/HelperError.h"
#include "core/helpers/TextLayout.h"

#include <gtest/gtest.h>


namespace {

struct PadCase {
    const char* name;
    // A plain function pointer, so a row can wrap a helper call whatever its parameters; a lambda
    // fits as long as it captures nothing. The helper runs inside the test body, not while the
    // table is built.
    QString (*pad)();
    const char* expected;
};

class Padding : public ::testing::TestWithParam<PadCase> {};

TEST_P(Padding, FillsAndCutsToTheLength)
{
    EXPECT_EQ(GetParam().pad(), QString::fromUtf8(GetParam().expected));
}

// The helpers differ on text that is already too long: PadText keeps the first characters
// ("ABCDEFG" at 5 gives "ABCDE"), PadSpaceLeft the last ("12345" at 3 gives "345"), while
// PadCharLeft, PadCharRight and ZeroPadLeft return it whole. In the last row "Ação" is 4
// characters but 6 bytes in UTF-8, so counting bytes would add no dots at all.
INSTANTIATE_TEST_SUITE_P(Cases, Padding, ::testing::Values(
    PadCase{"PadText_left", [] { return PadText("ABC", 5, '0', u"L"); }, "00ABC"},
    PadCase{"PadText_left_lower_case_side", [] { return PadText("ABC", 5, '0', u"l"); }, "00ABC"},
    PadCase{"PadText_right", [] { return PadText("ABC", 5, '0', u"R"); }, "ABC00"},
    PadCase{"PadText_any_other_side_pads_behind", [] { return PadText("ABC", 5, '0', u""); }, "ABC00"},
    PadCase{"PadText_longer_keeps_first_chars_either_side", [] { return PadText("ABCDEFG", 5, '0', u"L"); }, "ABCDE"},
    PadCase{"PadText_empty_text", [] { return PadText("", 3, '*', u"L"); }, "***"},
    PadCase{"PadText_negative_length_is_empty", [] { return PadText("ABC", -1, '0', u"L"); }, ""},
    PadCase{"PadCharLeft", [] { return PadCharLeft("7", 4, '#'); }, "###7"},
    PadCase{"PadCharLeft_longer_unchanged", [] { return PadCharLeft("12345", 3, '#'); }, "12345"},
    PadCase{"PadCharLeft_empty_text", [] { return PadCharLeft("", 2, '#'); }, "##"},
    PadCase{"PadCharRight", [] { return PadCharRight("7", 4, '#'); }, "7###"},
    PadCase{"PadCharRight_longer_unchanged", [] { return PadCharRight("12345", 3, '#'); }, "12345"},
    PadCase{"PadSpaceLeft", [] { return PadSpaceLeft("12,50", 8); }, "   12,50"},
    PadCase{"PadSpaceLeft_longer_keeps_rightmost", [] { return PadSpaceLeft("12345", 3); }, "345"},
    PadCase{"PadSpaceLeft_zero_width", [] { return PadSpaceLeft("12345", 0); }, ""},
    PadCase{"ZeroPadLeft", [] { return ZeroPadLeft("42", 6); }, "000042"},
    PadCase{"ZeroPadLeft_longer_unchanged", [] { return ZeroPadLeft("1234567", 6); }, "1234567"},
    PadCase{"ReplicateChar", [] { return ReplicateChar(3, '-'); }, "---"},
    PadCase{"ReplicateChar_negative_count", [] { return ReplicateChar(-2, '-'); }, ""},
    PadCase{"widths_count_characters_not_bytes", [] { return PadCharRight("Ação", 6, '.'); }, "Ação.."}),
    [](const auto& info) { return std::string(info.param.name); });

struct AlignCase {
    const char* name;
    // 0 aligns right, 1 centres and 2 aligns left; mode 3 is expected to throw.
    int mode;
    int width;
    const char* text;
    const char* label;
    char fill;
    const char* expected;
};

class AlignPrint : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignPrint, LaysOutOneReceiptColumn)
{
    const AlignCase& c = GetParam();
    EXPECT_EQ(AlignPrintText(c.mode, c.width, QString::fromUtf8(c.text), QString::fromUtf8(c.label), QLatin1Char(c.fill)),
              QString::fromUtf8(c.expected));
}

// In the first row 12 - 5 - 4 leaves 3 dots between label and text. Centring halves the free space
// and rounds down: 10 - 3 = 7 gives 3 fill characters a side, and the one left over is a blank,
// not the fill. In mode 0 the width cuts the text alone, so "Total" and "12345" at width 6 come
// out 10 characters long.
INSTANTIATE_TEST_SUITE_P(Cases, AlignPrint, ::testing::Values(
    AlignCase{"right_fills_between_label_and_text", 0, 12, "9,90", "Total", '.', "Total...9,90"},
    AlignCase{"right_without_label", 0, 8, "9,90", "", ' ', "    9,90"},
    AlignCase{"right_text_cut_to_width", 0, 4, "123456", "", ' ', "1234"},
    AlignCase{"right_label_and_text_longer_than_width", 0, 6, "12345", "Total", ' ', "Total12345"},
    AlignCase{"centre_odd_free_space_gets_trailing_blank", 1, 10, "ABC", "", '*', "***ABC*** "},
    AlignCase{"centre_even_free_space", 1, 9, "ABC", "", '-', "---ABC---"},
    AlignCase{"centre_text_cut_to_width", 1, 3, "ABCDE", "", '*', "ABC"},
    AlignCase{"left_fills_before_label", 2, 12, "Arroz", "2 UN", '.', "Arroz...2 UN"},
    AlignCase{"left_without_label", 2, 8, "Arroz", "", ' ', "Arroz   "},
    AlignCase{"left_text_cut_to_width", 2, 5, "Feijão preto", "", ' ', "Feijã"},
    AlignCase{"zero_width_right_keeps_label", 0, 0, "123", "Total", ' ', "Total"},
    AlignCase{"receipt_line_of_48", 0, 48, "R$1.234,56", "TOTAL", ' ',
              "TOTAL                                 R$1.234,56"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlignPrintText, NegativeWidthRaisesTheModesMessage)
{
    const struct {
        int mode;
        const char* message;
    } cases[] = {
        {0, "Não foi possivel alinhar a direita o texto para impressão."},
        {1, "Não foi possivel centralizar o texto para impressão."},
        {2, "Não foi possivel alinhar a esquerda o texto para impressão."},
    };
    for (const auto& c : cases) {
        try {
            AlignPrintText(c.mode, -1, "ABC");
            // Recorded without leaving the loop, so the remaining modes are still checked.
            ADD_FAILURE() << "mode " << c.mode << " did not throw";
        } catch (const HelperError& e) {
            EXPECT_EQ(e.kind(), HelperError::Kind::Layout);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << "mode " << c.mode;
        }
    }
    // The width is valid here, so the exception has to come from the unknown mode.
    EXPECT_THROW(AlignPrintText(3, 10, "ABC"), HelperError);
}

TEST(TextCleanUp, RemoveAccentsMapsEveryLetterOfTheTableAndNothingElse)
{
    EXPECT_EQ(RemoveAccents(QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ")),
              QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU"));
    EXPECT_EQ(RemoveAccents(QStringLiteral("Feijão, Pão & Açúcar")), QStringLiteral("Feijao, Pao & Acucar"));
    // Letters outside the table stay as they are.
    EXPECT_EQ(RemoveAccents(QStringLiteral("èñ ª º")), QStringLiteral("èñ ª º"));
}

TEST(TextCleanUp, TrimTextDropsControlCharactersAndBlanksAtBothEnds)
{
    // The control characters \x01 and \x1f go along with the blanks around them, while the blank
    // between a and b stays.
    EXPECT_EQ(TrimText(QStringLiteral("\t \r\n a b \x01\x1f ")), QStringLiteral("a b"));
    // '!' comes right after the blank in ASCII, so it marks where trimming must stop.
    EXPECT_EQ(TrimText(QStringLiteral("!x!")), QStringLiteral("!x!"));
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_TRUE(IsBlank(QStringLiteral(" \t\r\n")));
    EXPECT_FALSE(IsBlank(QStringLiteral("  .")));
}

struct SplitCase {
    const char* name;
    const char* text;
    const char* separator;
    QStringList expected;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, AddsThePiecesBetweenSeparators)
{
    // The entry already in the list shows that SplitText appends and does not clear what the
    // caller passed.
    QStringList list{"antes"};
    QStringList& returned = SplitText(GetParam().text, GetParam().separator, list);
    EXPECT_EQ(&returned, &list);
    EXPECT_EQ(list, QStringList{"antes"} + GetParam().expected);
}

// A text with n separators gives n + 1 pieces, empty ones included: "a;b;" has two and gives
// three. An empty separator counts as absent, unlike in QString::split, which would cut between
// the characters.
INSTANTIATE_TEST_SUITE_P(Cases, Split, ::testing::Values(
    SplitCase{"trailing_separator_gives_empty_last_piece", "a;b;", ";", {"a", "b", ""}},
    SplitCase{"empty_text_gives_one_empty_piece", "", ";", {""}},
    SplitCase{"no_separator_gives_whole_text", "abc", ";", {"abc"}},
    SplitCase{"adjacent_separators", ";;x", ";", {"", "", "x"}},
    SplitCase{"separator_of_several_characters", "a||b||c", "||", {"a", "b", "c"}},
    SplitCase{"empty_separator_gives_whole_text", "a;b", "", {"a;b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CountChar, LettersWithoutCaseOtherCharactersExactly)
{
    EXPECT_EQ(CountChar("Banana", 'a'), 3);
    EXPECT_EQ(CountChar("Banana", 'B'), 1);
    EXPECT_EQ(CountChar("bAnAna", 'A'), 3);
    // Case is ignored beyond ASCII too: two Ç and one ç make 3.
    EXPECT_EQ(CountChar(QStringLiteral("ÇAÇÃOç"), QChar(u'ç')), 3);
    EXPECT_EQ(CountChar("1;2;;3", ';'), 3);
    EXPECT_EQ(CountChar("", 'x'), 0);
}

TEST(ListBox, HasItemComparesWholeItemsExactly)
{
    const QStringList items{"1 - MATRIZ", "2 - FILIAL"};
    EXPECT_TRUE(ListBoxHasItem("2 - FILIAL", items));
    EXPECT_FALSE(ListBoxHasItem("2 - filial", items));
    EXPECT_FALSE(ListBoxHasItem("2", items));
    EXPECT_FALSE(ListBoxHasItem("x", {}));
}

TEST(ListBox, CodesAreTheTrimmedTextsBeforeTheFirstDash)
{
    // Only the first dash ends a code, so the one before SUL plays no part; the codes are joined
    // by commas without blanks.
    EXPECT_EQ(ListBoxCodes({" 12 - ATACADO - SUL", "7- VAREJO", "300 -X"}), "12,7,300");
    EXPECT_EQ(ListBoxCodes({}), "");
    // Items without a code leave no empty entry anywhere in the list.
    EXPECT_EQ(ListBoxCodes({"SEM CODIGO", " - VAZIO", "4 - A", "OUTRO", "5 - B"}), "4,5");
}

TEST(ToggleSelection, FlipsTheTrimmedMark)
{
    EXPECT_EQ(ToggleSelection(""), "X");
    EXPECT_EQ(ToggleSelection(" "), "X");
    // Off is a single blank, not an empty text, so toggling "" twice ends at " ".
    EXPECT_EQ(ToggleSelection("X"), " ");
    EXPECT_EQ(ToggleSelection(" X "), " ");
    EXPECT_EQ(ToggleSelection(ToggleSelection(" ")), " ");
}

} // namespace
