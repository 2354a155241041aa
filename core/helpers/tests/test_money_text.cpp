/*
 * Fixes how Money amounts are written for the screen and read back in the Brazilian form, with
 * points between thousands and a comma before the decimals. Amounts are given as raw units of one
 * ten-thousandth, so 10000 units are R$1,00. One table drives the two formatters, another drives
 * ParseCurrency, and a last test joins both directions by formatting an amount and parsing the
 * result.
 */
#include "core/helpers/MoneyText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct FormatCase {
    const char* name;
    std::int64_t units;
    const char* currency;
    const char* number2;
};

class ScreenFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ScreenFormat, WritesTheShopsLocale)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatCurrency(Money::fromUnits(c.units)), QString::fromUtf8(c.currency));
    EXPECT_EQ(FormatNumber(Money::fromUnits(c.units), 2), QString::fromUtf8(c.number2));
}

// Display rounds a half away from zero: 50 units are 0.005 and show as 0,01. The sign is decided
// after rounding, so -49 units show as plain 0,00. The smallest value matters because its
// magnitude does not fit in std::int64_t, so a formatter that simply negated it would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenFormat, ::testing::Values(
    FormatCase{"thousands", 12345600, "R$1.234,56", "1.234,56"},
    FormatCase{"negative_in_parentheses", -10000, "(R$1,00)", "-1,00"},
    FormatCase{"zero", 0, "R$0,00", "0,00"},
    FormatCase{"below_a_thousand", 9999000, "R$999,90", "999,90"},
    FormatCase{"millions", 12345678912, "R$1.234.567,89", "1.234.567,89"},
    FormatCase{"half_centavo_away_from_zero", 50, "R$0,01", "0,01"},
    FormatCase{"negative_half_centavo", -50, "(R$0,01)", "-0,01"},
    FormatCase{"negative_rounding_to_zero_has_no_sign", -49, "R$0,00", "0,00"},
    FormatCase{"rounding_carries_into_thousands", 9999950, "R$1.000,00", "1.000,00"},
    FormatCase{"largest", std::numeric_limits<std::int64_t>::max(), "R$922.337.203.685.477,58",
               "922.337.203.685.477,58"},
    FormatCase{"smallest", std::numeric_limits<std::int64_t>::min(), "(R$922.337.203.685.477,58)",
               "-922.337.203.685.477,58"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenFormat, NumberWithTheAskedDecimals)
{
    const Money v = Money::fromUnits(-12345678);  // -1234.5678
    EXPECT_EQ(FormatNumber(v, 0), "-1.235");
    EXPECT_EQ(FormatNumber(v, 1), "-1.234,6");
    EXPECT_EQ(FormatNumber(v, 3), "-1.234,568");
    EXPECT_EQ(FormatNumber(v, 4), "-1.234,5678");
    // Money holds four decimals, so asking for nine gives four, and a negative count acts as 0.
    EXPECT_EQ(FormatNumber(v, 9), "-1.234,5678");
    EXPECT_EQ(FormatNumber(v, -1), "-1.235");
    EXPECT_EQ(FormatNumber(Money::fromUnits(-4), 3), "0,000");
    EXPECT_EQ(FormatNumber(Money::fromInt(1), 4), "1,0000");
}

struct ParseCase {
    const char* name;
    const char* text;
    // Empty when the text must be refused, which differs from a parsed zero.
    std::optional<std::int64_t> units;
};

class ScreenParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScreenParse, ReadsWhatTheScreensShow)
{
    const std::optional<Money> got = ParseCurrency(QString::fromUtf8(GetParam().text));
    // Must be an ASSERT: if one side were empty and the test went on, the comparison below could
    // dereference an empty optional.
    ASSERT_EQ(got.has_value(), GetParam().units.has_value());
    if (got) {
        EXPECT_EQ(got->units(), *GetParam().units);
    }
}

// Parsing rounds digits past the fourth decimal half to even, unlike the display: 0,00005 is half
// a unit and becomes 0, 0,00015 is one and a half and becomes 2. Parentheses and a minus both
// negate, so together they cancel and (-R$1,00) reads as +10000 units. A point only groups
// thousands, so 1.234 is 1234 reais.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenParse, ::testing::Values(
    ParseCase{"formatted", "R$1.234,56", 12345600},
    ParseCase{"symbol_and_blank", "R$ 1.234,56", 12345600},
    ParseCase{"parentheses", "(R$1,00)", -10000},
    ParseCase{"minus_before_symbol", "-R$ 2,50", -25000},
    ParseCase{"minus_after_symbol", "R$-2,50", -25000},
    ParseCase{"plus", "+3", 30000},
    ParseCase{"blanks_around", "  12,5  ", 125000},
    ParseCase{"point_is_always_thousands", "1.234", 12340000},
    ParseCase{"comma_without_whole_part", ",5", 5000},
    ParseCase{"four_decimals", "0,0001", 1},
    ParseCase{"extra_decimals_half_to_even_down", "0,00005", 0},
    ParseCase{"extra_decimals_half_to_even_up", "0,00015", 2},
    ParseCase{"extra_decimals_above_half", "12,3456789", 123457},
    ParseCase{"largest", "922.337.203.685.477,5807", std::numeric_limits<std::int64_t>::max()},
    ParseCase{"too_large", "922.337.203.685.477,5808", std::nullopt},
    ParseCase{"many_digits", "99999999999999999999999999999999", std::nullopt},
    ParseCase{"empty", "", std::nullopt},
    ParseCase{"symbol_only", "R$", std::nullopt},
    ParseCase{"letters", "abc", std::nullopt},
    ParseCase{"two_commas", "1,2,3", std::nullopt},
    ParseCase{"point_after_comma", "1,234.5", std::nullopt},
    ParseCase{"sign_twice", "--1", std::nullopt},
    ParseCase{"unclosed_parenthesis", "(R$1,00", std::nullopt},
    ParseCase{"dollar_without_its_r", "$5", std::nullopt},
    ParseCase{"symbol_twice", "R$R$5", 50000},
    ParseCase{"minus_inside_parentheses", "(-R$1,00)", 10000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenParse, FormattedAmountsReadBack)
{
    // These are whole centavos, multiples of 100 units; finer amounts would lose their last two
    // decimals in FormatCurrency and not read back equal.
    for (std::int64_t units : {0LL, 100LL, -100LL, 12345600LL, -98765432100LL, 9999999999900LL}) {
        const Money v = Money::fromUnits(units);
        EXPECT_EQ(ParseCurrency(FormatCurrency(v)), v) << units;
        EXPECT_EQ(ParseCurrency(FormatNumber(v, 4)), v) << units;
    }
}

} // namespace
