/*
 * Checks the conversions around dates, amounts and whole numbers: dates written for SQL or the
 * screen, day differences, displayed text to Money, decimal rounding and cutting, and the 32-bit
 * integer test. Tables drive the date forms and the roundings, while loops and direct assertions
 * cover the rest. Failures take two shapes here: a bad date raises a HelperError, whereas an
 * unreadable amount gives the caller's default.
 */
#include "core/helpers/HelperError.h"
#include "core/helpers/Numbers.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the parse result unchecked, so it must be given a literal that Money::parse
// accepts, with a point as the decimal mark.
Money m(const char* text)
{
    return *Money::parse(text);
}

struct DateCase {
    const char* name;
    const char* text;
    const char* kind;
    const char* expected;
};

class DateForSql : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateForSql, WritesTheKindsForm)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(FormatDateSQL(c.text, c.kind), QString::fromUtf8(c.expected));
}

// The kind picks both the form read and the form written. S and V read eight bare digits; the
// empty kind, R, T and H read a date with slashes. The empty kind, S and R add the SQL quotes
// themselves, so a caller must not quote again, while V, T and H give bare text. Empty input stays
// empty, without quotes.
INSTANTIATE_TEST_SUITE_P(Cases, DateForSql, ::testing::Values(
    DateCase{"screen_date_quoted_for_sql", "31/12/2024", "", "'31.12.2024'"},
    DateCase{"screen_date_without_leading_zeros", "1/2/2024", "", "'01.02.2024'"},
    DateCase{"S_compact_quoted", "31122024", "S", "'31.12.2024'"},
    DateCase{"V_compact_for_screen", "31122024", "V", "31/12/2024"},
    DateCase{"R_year_first_quoted", "31/12/2024", "R", "'2024.12.31'"},
    DateCase{"T_compact", "05/03/2024", "T", "05032024"},
    DateCase{"other_kind_unquoted", "31/12/2024", "H", "31.12.2024"},
    DateCase{"empty_text_empty_kind", "", "", ""},
    DateCase{"empty_text_S", "", "S", ""},
    DateCase{"empty_text_R", "", "R", ""},
    DateCase{"empty_text_T", "", "T", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateForSqlErrors, TextsThatAreNoDateNeverReachTheStatement)
{
    // The expected field stays empty, since these rows must throw. They cover a day missing from
    // the calendar, a wrong length, stray characters, and SQL text after a valid date, which must
    // be refused as a whole rather than read up to the date.
    const DateCase cases[] = {
        {"impossible_day", "31/02/2024", "", ""},
        {"not_a_date", "amanhã", "", ""},
        {"not_a_date_T", "2024-12-31", "T", ""},
        {"S_seven_digits", "3112202", "S", ""},
        {"S_quote_inside", "31'12024", "S", ""},
        {"V_with_separators", "31.12.2024", "V", ""},
        {"R_trailing_sql", "31/12/2024' OR '1'='1", "R", ""},
        {"R_letters", "ab/cd/efgh", "R", ""},
    };
    for (const DateCase& c : cases) {
        try {
            const QString out = FormatDateSQL(QString::fromUtf8(c.text), c.kind);
            ADD_FAILURE() << c.name << " gave " << out.toStdString();
        } catch (const HelperError& e) {
            EXPECT_EQ(e.kind(), HelperError::Kind::Conversion) << c.name;
            // The message repeats the rejected text unchanged between its own quotes.
            EXPECT_EQ(e.message(), QStringLiteral("'%1' não é uma data válida").arg(QString::fromUtf8(c.text))) << c.name;
        }
    }
}

TEST(DateDiffDays, WholeDaysCutTowardZero)
{
    const QDateTime tenthEvening(QDate(2024, 3, 10), QTime(18, 0));
    const QDateTime twelfthMorning(QDate(2024, 3, 12), QTime(6, 0));
    // From 18:00 on the 10th to 06:00 on the 12th is 36 hours, a day and a half. Cutting toward
    // zero gives 1, and -1 when reversed, where rounding down would give -2; counting calendar
    // dates would give 2.
    EXPECT_EQ(DateDiffDays(tenthEvening, twelfthMorning), Money::fromInt(1));
    EXPECT_EQ(DateDiffDays(twelfthMorning, tenthEvening), Money::fromInt(-1));
    EXPECT_EQ(DateDiffDays(tenthEvening, QDateTime(QDate(2024, 3, 12), QTime(18, 0))), Money::fromInt(2));
    EXPECT_EQ(DateDiffDays(tenthEvening, tenthEvening.addSecs(3600)), Money());
    // QTime() is a null time, which QDateTime turns into midnight for a valid date. The span is 1
    // day to January, 31 in January and 29 in February of a leap year: 61.
    EXPECT_EQ(DateDiffDays(QDateTime(QDate(2023, 12, 31), QTime()), QDateTime(QDate(2024, 3, 1), QTime())),
              Money::fromInt(61));
}

TEST(TextToCurrency, DisplayedAmountsOrTheDefault)
{
    // A value other than zero, so that falling back can be told from parsing to zero.
    const Money fallback = m("7.5");
    EXPECT_EQ(TextToCurrency("R$ 1.234,56", Money()), m("1234.56"));
    EXPECT_EQ(TextToCurrency("R$1.234.567,8", Money()), m("1234567.8"));
    EXPECT_EQ(TextToCurrency("(R$1,00)", Money()), m("-1"));
    EXPECT_EQ(TextToCurrency("-3,5", Money()), m("-3.5"));
    EXPECT_EQ(TextToCurrency("abc", fallback), fallback);
    EXPECT_EQ(TextToCurrency("", fallback), fallback);
    EXPECT_EQ(TextToCurrency("R$", fallback), fallback);
}

struct RoundCase {
    const char* name;
    // Lets RoundDecimals and TruncDecimals share one table, so both must keep this signature.
    Money (*fn)(Money, int);
    const char* value;
    int decimals;
    const char* expected;
};

class DecimalRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(DecimalRounding, CutsOrRoundsTheExactDecimal)
{
    const RoundCase& c = GetParam();
    EXPECT_EQ(c.fn(m(c.value), c.decimals).toPlain(4), m(c.expected).toPlain(4));
}

// A tie goes to the even digit, whatever the sign: 2.345 becomes 2.34, 2.355 becomes 2.36 and
// -2.345 becomes -2.34. One ten-thousandth more, 2.3451, is no longer a tie and goes up. A
// negative number of places counts as 0, so 7.5 gives 8, and places beyond the four held change
// nothing. Cutting drops digits toward zero, so -12.3456 gives -12.34.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalRounding, ::testing::Values(
    RoundCase{"round_half_to_even_down", RoundDecimals, "2.345", 2, "2.34"},
    RoundCase{"round_half_to_even_up", RoundDecimals, "2.355", 2, "2.36"},
    RoundCase{"round_above_half", RoundDecimals, "2.3451", 2, "2.35"},
    RoundCase{"round_below_half", RoundDecimals, "2.3449", 2, "2.34"},
    RoundCase{"round_negative_like_positive", RoundDecimals, "-2.349", 2, "-2.35"},
    RoundCase{"round_negative_half_to_even", RoundDecimals, "-2.345", 2, "-2.34"},
    RoundCase{"round_whole_half_even_down", RoundDecimals, "2.5", 0, "2"},
    RoundCase{"round_whole_half_even_up", RoundDecimals, "3.5", 0, "4"},
    RoundCase{"round_four_places_unchanged", RoundDecimals, "1.2345", 4, "1.2345"},
    RoundCase{"round_more_places_than_held", RoundDecimals, "1.2345", 6, "1.2345"},
    RoundCase{"round_negative_places_as_whole", RoundDecimals, "7.5", -1, "8"},
    RoundCase{"trunc_cuts", TruncDecimals, "12.3456", 2, "12.34"},
    RoundCase{"trunc_whole_number", TruncDecimals, "7", 2, "7"},
    RoundCase{"trunc_negative_toward_zero", TruncDecimals, "-12.3456", 2, "-12.34"},
    RoundCase{"trunc_to_whole", TruncDecimals, "12.9999", 0, "12"},
    RoundCase{"trunc_four_places_unchanged", TruncDecimals, "12.9999", 4, "12.9999"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsInteger, SignedThirtyTwoBitDecimalsOnly)
{
    // Both ends of the signed 32-bit range and the first value past each; a leading plus is
    // accepted, a decimal or thousands mark is not.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"0", true}, {"17", true}, {"-17", true}, {"+17", true},
        {"2147483647", true}, {"-2147483648", true},
        {"2147483648", false}, {"-2147483649", false},
        {"", false}, {"1,5", false}, {"1.5", false}, {"12a", false}, {"abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInteger(c.text), c.expected) << c.text;
}

} // namespace
