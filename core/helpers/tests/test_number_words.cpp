/*
 * Pins the Portuguese wording of whole numbers and of money, down to the blanks at the joints.
 * NumberToWords is checked from 0 to the largest std::uint32_t, and MoneyToWords over reais,
 * centavos and their combination. The expected texts include leading, trailing and doubled blanks,
 * so tidying the spacing in the helpers breaks these tests. A last test checks that amounts
 * outside the range raise a HelperError.
 */
#include "core/helpers/HelperError.h"
#include "core/helpers/NumberWords.h"

#include <gtest/gtest.h>

namespace {

struct WordsCase {
    const char* name;
    std::uint32_t n;
    const char* expected;
};

class NumberWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(NumberWords, ReadsTheNumberWithTheJoiningBlanksAsTheyStand)
{
    EXPECT_EQ(NumberToWords(GetParam().n), QString::fromUtf8(GetParam().expected));
}

// Blanks belong to the pieces: round tens and hundreds end with one, and the "cento" form begins
// with one. That is why 2150 joins "dois mil " and " cento e cinqüenta " with two blanks between
// them. Exactly 100 is "cem ", while 101 to 199 use "cento".
INSTANTIATE_TEST_SUITE_P(Cases, NumberWords, ::testing::Values(
    WordsCase{"zero_is_empty", 0, ""},
    WordsCase{"one", 1, "um"},
    WordsCase{"three_with_accent", 3, "três"},
    WordsCase{"fourteen", 14, "quatorze"},
    WordsCase{"nineteen", 19, "dezenove"},
    WordsCase{"round_ten_ends_with_blank", 20, "vinte "},
    WordsCase{"fifty_with_diaeresis", 50, "cinqüenta "},
    WordsCase{"ten_and_unit", 21, "vinte e um"},
    WordsCase{"ninety_nine", 99, "noventa e nove"},
    WordsCase{"hundred_is_cem", 100, "cem "},
    WordsCase{"hundred_and_one_begins_with_blank", 101, " cento e um"},
    WordsCase{"hundred_and_fifty", 150, " cento e cinqüenta "},
    WordsCase{"hundred_and_ninety_nine", 199, " cento e noventa e nove"},
    WordsCase{"round_hundred", 200, "duzentos "},
    WordsCase{"hundreds_and_tens", 999, "novecentos e noventa e nove"},
    WordsCase{"thousand", 1000, "um mil "},
    WordsCase{"thousand_and_one", 1001, "um mil um"},
    WordsCase{"thousand_one_hundred", 1100, "um mil cem "},
    WordsCase{"thousands_with_cento", 2150, "dois mil  cento e cinqüenta "},
    WordsCase{"most_below_a_million", 999999,
              "novecentos e noventa e nove mil novecentos e noventa e nove"},
    WordsCase{"million_singular", 1000000, "um milhão "},
    WordsCase{"million_and_hundred", 1000100, "um milhão cem "},
    WordsCase{"just_below_two_million", 1999999,
              "um milhão novecentos e noventa e nove mil novecentos e noventa e nove"},
    WordsCase{"millions_plural", 2000000, "dois milhões "},
    WordsCase{"billion_singular", 1000000000, "um bilhão "},
    WordsCase{"billions_plural", 2000000000, "dois bilhões "},
    WordsCase{"largest", 4294967295u,
              "quatro bilhões duzentos e noventa e quatro milhões novecentos e sessenta e sete mil "
              "duzentos e noventa e cinco"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoneyWordsCase {
    const char* name;
    std::int64_t units;
    const char* expected;
};

class MoneyWords : public ::testing::TestWithParam<MoneyWordsCase> {};

TEST_P(MoneyWords, ReadsReaisAndCentavos)
{
    EXPECT_EQ(MoneyToWords(Money::fromUnits(GetParam().units)), QString::fromUtf8(GetParam().expected));
}

// Units are ten-thousandths, and rounding to centavos is half to even: 19850 is 1.985 and reads as
// 1,98, while 19950 is 1.995 and carries to 2,00, which drops the centavos part. The last row is
// the highest accepted amount, the largest std::uint32_t in reais plus 99 centavos.
INSTANTIATE_TEST_SUITE_P(Cases, MoneyWords, ::testing::Values(
    MoneyWordsCase{"one_real", 10000, "um real "},
    MoneyWordsCase{"centavos_only_keep_two_blanks", 5000, "cinqüenta  centavos "},
    MoneyWordsCase{"smallest", 100, "um centavo "},
    MoneyWordsCase{"reais_and_one_centavo", 20100, "dois reais  e um centavo "},
    MoneyWordsCase{"hundred_reais", 1002500, "cem  reais  e vinte e cinco centavos "},
    MoneyWordsCase{"half_centavo_to_even_down", 19850, "um real  e noventa e oito centavos "},
    MoneyWordsCase{"half_centavo_carries_into_reais", 19950, "dois reais "},
    MoneyWordsCase{"largest", 42949672959900,
                   "quatro bilhões duzentos e noventa e quatro milhões novecentos e sessenta e sete mil "
                   "duzentos e noventa e cinco reais  e noventa e nove centavos "}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits apply to the amount before rounding. 99 units are 0.0099, which would round to one
// centavo but is refused, and 42949672959901 is refused though it would round down to the upper
// limit. The message shows the unrounded amount, without trailing zeros.
TEST(MoneyWordsRange, OutsideTheRangeRaisesWithTheAmountAndTheLimits)
{
    const struct {
        std::int64_t units;
        const char* message;
    } cases[] = {
        {0, "0 Valor fora da faixa 0,01..4294967295,99"},
        {99, "0,0099 Valor fora da faixa 0,01..4294967295,99"},
        {-50000, "-5 Valor fora da faixa 0,01..4294967295,99"},
        {42949672959901, "4294967295,9901 Valor fora da faixa 0,01..4294967295,99"},
        {42949672960000, "4294967296 Valor fora da faixa 0,01..4294967295,99"},
    };
    for (const auto& c : cases) {
        try {
            MoneyToWords(Money::fromUnits(c.units));
            // Reached only when nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << c.units << " did not throw";
        } catch (const HelperError& e) {
            EXPECT_EQ(e.kind(), HelperError::Kind::Range);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

} // namespace
