/*
 * Runs the CPF, CNPJ and EAN validators and the digit helpers against fixed texts with known
 * answers. gtest turns a DocCase row into one test, whose body reads the row through GetParam,
 * while caseName supplies the suffix of its name. Good numbers stand beside near misses that
 * change a digit, the length or a character, so a failing name points at the rule that broke.
 */
#include "core/helpers/DocumentChecks.h"

#include <gtest/gtest.h>

namespace {

struct DocCase {
    const char* name;
    const char* text;
    bool valid;
};

// gtest needs these suffixes to be unique within one instantiation and made of letters, digits or
// underscores, so the name of a new row must keep to that.
std::string caseName(const ::testing::TestParamInfo<DocCase>& info)
{
    return info.param.name;
}

class Cpf : public ::testing::TestWithParam<DocCase> {};

TEST_P(Cpf, ChecksBothDigits)
{
    EXPECT_EQ(ValidateCPF(GetParam().text), GetParam().valid);
}

// For 111444777 the weights 10 to 2 give 162, remainder 8 by 11, so the first digit is 11 - 8 = 3;
// with that 3 appended, weights 11 to 2 give 204, remainder 6, second digit 5.
INSTANTIATE_TEST_SUITE_P(Cases, Cpf, ::testing::Values(
    DocCase{"valid", "11144477735", true},
    DocCase{"valid_second", "52998224725", true},
    DocCase{"repeated_digit_that_fits_the_rule", "11111111111", true},
    DocCase{"first_digit_wrong", "11144477745", false},
    DocCase{"second_digit_wrong", "11144477736", false},
    DocCase{"body_digit_changed", "11144477835", false},
    DocCase{"with_punctuation", "111.444.777-35", false},
    DocCase{"ten_digits", "1114447773", false},
    DocCase{"trailing_characters", "11144477735X", false},
    DocCase{"twelve_digits", "111444777350", false},
    DocCase{"empty", "", false}),
    caseName);

class Cnpj : public ::testing::TestWithParam<DocCase> {};

TEST_P(Cnpj, ChecksBothDigits)
{
    EXPECT_EQ(ValidateCNPJ(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cnpj, ::testing::Values(
    DocCase{"valid", "11222333000181", true},
    DocCase{"valid_second", "11444777000161", true},
    DocCase{"first_digit_wrong", "11222333000191", false},
    DocCase{"second_digit_wrong", "11222333000182", false},
    DocCase{"branch_digit_changed", "11222333000281", false},
    DocCase{"thirteen_characters", "1122233300018", false},
    DocCase{"fifteen_characters", "112223330001810", false},
    DocCase{"with_punctuation", "11.222.333/0001-81", false},
    DocCase{"letter_inside", "1122233300A181", false}),
    caseName);

class Ean : public ::testing::TestWithParam<DocCase> {};

TEST_P(Ean, ChecksTheLastDigit)
{
    EXPECT_EQ(ValidateEan(GetParam().text), GetParam().valid);
}

// Weights 1 and 3 alternate: 400638133393 sums to 20 + 3 x 23 = 89, and 1 more reaches the next
// ten. Eight digits are weighed as if padded on the left, so 96385074 sums to 86 and ends in 4.
// Blank text passes, so a mandatory code needs its own check.
INSTANTIATE_TEST_SUITE_P(Cases, Ean, ::testing::Values(
    DocCase{"ean13", "4006381333931", true},
    DocCase{"ean13_second", "5901234123457", true},
    DocCase{"ean13_check_digit_zero", "7891000000090", true},
    DocCase{"ean13_blanks_around", " 4006381333931 ", true},
    DocCase{"ean8_as_if_five_zeros_in_front", "96385074", true},
    DocCase{"empty_is_valid", "", true},
    DocCase{"only_blanks_is_valid", "   ", true},
    DocCase{"ean13_wrong_digit", "4006381333932", false},
    DocCase{"ean13_body_changed", "4006381333831", false},
    DocCase{"ean8_wrong_digit", "96385075", false},
    DocCase{"check_zero_expected_but_other", "7891000000091", false},
    DocCase{"twelve_digits", "400638133393", false},
    DocCase{"fourteen_digits", "14006381333931", false},
    DocCase{"letter_inside", "40063813339A1", false}),
    caseName);

TEST(EanCheckDigit, DigitOfTheFirstTwelve)
{
    EXPECT_EQ(EanCheckDigit("400638133393"), "1");
    EXPECT_EQ(EanCheckDigit("590123412345"), "7");
    EXPECT_EQ(EanCheckDigit("789100000009"), "0");
    // A thirteenth digit is ignored; fewer than twelve digits, or a letter, give an empty text.
    EXPECT_EQ(EanCheckDigit("4006381333931"), "1");
    EXPECT_EQ(EanCheckDigit("40063813339"), "");
    EXPECT_EQ(EanCheckDigit("40063813339X"), "");
}

TEST(DigitHelpers, DigitsAndTheirValues)
{
    EXPECT_EQ(OnlyDigits("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(OnlyDigits(QStringLiteral("a١b")), "");
    EXPECT_EQ(OnlyDigits(""), "");
    // Empty text passes, so a caller that needs digits must test the length too.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12 3"));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("１２")));
    EXPECT_EQ(DigitValue('0'), 0);
    EXPECT_EQ(DigitValue('9'), 9);
    // No range check: 'A' is 65 and '0' is 48, hence 17.
    EXPECT_EQ(DigitValue('A'), 17);
    EXPECT_EQ(DigitChar(7), QChar('7'));
    EXPECT_EQ(DigitChar(0), QChar('0'));
}

} // namespace
