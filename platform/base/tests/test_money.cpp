/*
 * Checks the fixed-point arithmetic of Money, whose units are ten-thousandths: 10000 units make 1.
 * A table of RoundCase rows drives the rounding modes through one parameterised test, and plain
 * tests cover parsing, arithmetic near the 64-bit limits and conversion from double. Results are
 * compared as units or as plain text, so no tolerance is involved.
 */
#include "platform/base/Money.h"

#include <gtest/gtest.h>

#include <limits>

// Both units and expected are ten-thousandths. The name becomes the suffix of the test's name, so
// it must be unique and hold only letters, digits and underscores.
struct RoundCase {
    const char* name;
    std::int64_t units;
    int decimals;
    Rounding mode;
    std::int64_t expected;
};

class MoneyRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(MoneyRounding, RoundsAsNamed)
{
    const RoundCase& c = GetParam();
    EXPECT_EQ(Money::fromUnits(c.units).rounded(c.decimals, c.mode).units(), c.expected) << c.name;
}

// Two decimals means steps of 100 units: 250 lies halfway between 200 and 300 and HalfEven takes
// 200, the even hundred, while 350 goes to 400. With no decimals the step is 10000, so 15000 (1.5)
// becomes 20000.
INSTANTIATE_TEST_SUITE_P(Cases, MoneyRounding, ::testing::Values(
    RoundCase{"half_up_at_half", 50, 2, Rounding::HalfUp, 100},
    RoundCase{"half_up_negative_half_away_from_zero", -50, 2, Rounding::HalfUp, -100},
    RoundCase{"half_up_below_half", 49, 2, Rounding::HalfUp, 0},
    RoundCase{"half_even_to_even_down", 250, 2, Rounding::HalfEven, 200},
    RoundCase{"half_even_to_even_up", 350, 2, Rounding::HalfEven, 400},
    RoundCase{"half_even_above_half", 251, 2, Rounding::HalfEven, 300},
    RoundCase{"truncate_positive", 199, 2, Rounding::Truncate, 100},
    RoundCase{"truncate_negative", -199, 2, Rounding::Truncate, -100},
    RoundCase{"up_any_remainder", 101, 2, Rounding::Up, 200},
    RoundCase{"whole_reais", 15000, 0, Rounding::HalfUp, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Money, ParsesBothDecimalMarksAndBrazilianGrouping)
{
    EXPECT_EQ(Money::parse("1.234,56")->units(), 12345600);
    EXPECT_EQ(Money::parse("1234.56")->units(), 12345600);
    EXPECT_EQ(Money::parse("-0,5")->units(), -5000);
    EXPECT_EQ(Money::parse("R$ 10,00")->units(), 100000);
    EXPECT_EQ(Money::parse("(R$ 3,10)")->units(), -31000);
    // Repeated dots without a comma are grouping, not decimal marks.
    EXPECT_EQ(Money::parse("1.234.567")->units(), 12345670000);
    // A fifth decimal is rounded, not refused: 0.00005 is half a unit and becomes 1.
    EXPECT_EQ(Money::parse("0.00005")->units(), 1);
    EXPECT_FALSE(Money::parse("").has_value());
    EXPECT_FALSE(Money::parse("12a").has_value());
    EXPECT_FALSE(Money::parse("1,2,3.4.5").has_value());
}

TEST(Money, ArithmeticIsExactAtTheLimits)
{
    const Money price = *Money::parse("0.1");
    EXPECT_EQ((price * 3).toPlain(2), "0.30");
    EXPECT_EQ(price.mul(*Money::parse("3.333")).toPlain(4), "0.3333");
    EXPECT_EQ(Money::fromInt(10).div(3).toPlain(4), "3.3333");
    EXPECT_EQ(Money::fromInt(-10).div(3).toPlain(4), "-3.3333");
    // Dividing by zero answers zero instead of failing.
    EXPECT_EQ(Money::fromInt(1).div(Money()).units(), 0);
    // The two unit counts multiplied give about 4.6e22, far beyond 64 bits, although the result
    // itself fits.
    const Money big = Money::fromUnits(std::numeric_limits<std::int64_t>::max() / 2);
    EXPECT_EQ(big.mul(Money::fromInt(1)).units(), big.units());
    // The smallest 64-bit value has no positive counterpart, so its text cannot come from simply
    // negating it.
    EXPECT_EQ(Money::fromUnits(std::numeric_limits<std::int64_t>::min()).toPlain(4), "-922337203685477.5808");
    EXPECT_EQ(Money::fromScaled(12345, 2).units(), 1234500);
    // 123.456789 is 1234567.89 units, which rounds to 1234568.
    EXPECT_EQ(Money::fromScaled(123456789, 6).units(), 1234568);
    EXPECT_EQ(Money::fromUnits(1234567).toScaled(2), 12346);
    EXPECT_EQ(Money::fromDoubleRounded(0.1 + 0.2).toPlain(4), "0.3000");
    // The double nearest 2.675 lies just below it; rounding to four places first restores 2.6750,
    // and only then does half up give 2.68.
    EXPECT_EQ(Money::fromDoubleRounded(2.675, Rounding::HalfUp).rounded(2).toPlain(2), "2.68");
}

// Doubles read from FLOAT columns: the digits the eight-decimal text shows, rounded
// to four places as the caller says, alike on both sides of the size where the
// conversion changes method.
TEST(Money, FromDoubleRoundsItsDecimalText)
{
    struct Case {
        double value;
        Rounding rounding;
        const char* expected;
    };
    // Near 1e14 doubles are 1/64 apart, so 99999999999999.99 is really stored as
    // 99999999999999.984375 and shows .9844.
    const Case cases[] = {
        {0.00005, Rounding::HalfUp, "0.0001"},
        {0.00005, Rounding::HalfEven, "0.0000"},
        {-0.00005, Rounding::HalfUp, "-0.0001"},
        {-2.5, Rounding::HalfUp, "-2.5000"},
        {1.23455, Rounding::HalfEven, "1.2346"},
        {19.9, Rounding::HalfUp, "19.9000"},
        {166.134765625, Rounding::HalfUp, "166.1348"},
        // 0.00104999542...: its eight-decimal text 0.00105000 decides, not the bits.
        {0.0010499954223632812, Rounding::HalfUp, "0.0011"},
        {-0.0, Rounding::HalfUp, "0.0000"},
        {99999999999999.99, Rounding::HalfUp, "99999999999999.9844"},
        {123456789012345.67, Rounding::HalfUp, "123456789012345.6719"},
        {-123456789012345.67, Rounding::HalfUp, "-123456789012345.6719"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::fromDoubleRounded(c.value, c.rounding).toPlain(4), c.expected) << c.value;
    // NaN and infinity have no decimal text to round, so they answer zero.
    EXPECT_TRUE(Money::fromDoubleRounded(std::numeric_limits<double>::quiet_NaN()).isZero());
    EXPECT_TRUE(Money::fromDoubleRounded(std::numeric_limits<double>::infinity()).isZero());
}
