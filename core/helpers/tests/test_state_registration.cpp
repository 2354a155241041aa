/*
 * Checks state registration numbers against the rule of the state they belong to, and the masks
 * that format them for display. The first table goes through ValidateStateRegistration with a
 * state code, which selects the rule. The dispatch tests cover what surrounds those rules: exempt
 * words, trimming, letter case, unknown states and punctuation. The last table covers
 * FormatStateRegistration, which lays characters into a mask and gives a result even for numbers
 * that are too short or too long.
 */
#include "core/helpers/StateRegistration.h"

#include <gtest/gtest.h>

namespace {

// One registration with the state whose rule must judge it; valid is the expected verdict. Names
// start with the state code, so a gtest filter can pick out one state.
struct IeCase {
    const char* name;
    const char* state;
    const char* registration;
    bool valid;
};

// Where a state also fixes a prefix, city or kind, some rows carry a correct check digit with that
// part wrong. TO 29040227836 is one: its digit 6 fits, and only the kind 04 makes it fail. A
// validator that looked at the digit alone would accept such rows.
class StateRegistration : public ::testing::TestWithParam<IeCase> {};

// The number comes first and the state second; both are texts, so swapped arguments would still
// compile.
TEST_P(StateRegistration, FollowsTheStatesRule)
{
    const IeCase& c = GetParam();
    EXPECT_EQ(ValidateStateRegistration(c.registration, c.state), c.valid);
}

// Special remainders need most care. In RO, 62521 with weights 6 to 2 sums to 74, remainder 8,
// digit 11 - 8 = 3; a result of 11 or 10 has 10 taken off, so remainder 0 expects 1 and remainder
// 1 expects 0. GO with remainder 1 expects 1 inside a number range and 0 outside it. BA works out
// its last digit first: 123456 gives 3, which then enters the sum for the seventh, 6. CE and MT
// pad short numbers with zeros, MT from nine digits up.
INSTANTIATE_TEST_SUITE_P(Cases, StateRegistration, ::testing::Values(
    IeCase{"AC_valid", "AC", "0100482300112", true},
    IeCase{"AC_first_digit_wrong", "AC", "0100482300212", false},
    IeCase{"AC_second_digit_wrong", "AC", "0100482300113", false},
    IeCase{"AC_short", "AC", "010048230011", false},
    IeCase{"AL_valid", "AL", "240000048", true},
    IeCase{"AL_digit_wrong", "AL", "240000049", false},
    IeCase{"AL_right_digit_but_not_24", "AL", "250000040", false},
    IeCase{"AM_valid", "AM", "999999990", true},
    IeCase{"AM_small_sum", "AM", "000000019", true},
    IeCase{"AM_digit_wrong", "AM", "999999991", false},
    IeCase{"AP_valid_first_range", "AP", "030123459", true},
    IeCase{"AP_first_range_remainder_zero", "AP", "030000020", true},
    IeCase{"AP_second_range", "AP", "030180009", true},
    IeCase{"AP_second_range_remainder_zero", "AP", "030170071", true},
    IeCase{"AP_second_range_remainder_zero_wrong", "AP", "030170070", false},
    IeCase{"AP_outside_ranges", "AP", "031000002", true},
    IeCase{"AP_digit_wrong", "AP", "030123458", false},
    IeCase{"BA_modulus_10", "BA", "12345663", true},
    IeCase{"BA_modulus_11", "BA", "61234557", true},
    IeCase{"BA_seventh_wrong", "BA", "12345673", false},
    IeCase{"BA_eighth_wrong", "BA", "12345664", false},
    IeCase{"BA_nine_digits", "BA", "123456630", false},
    IeCase{"CE_valid", "CE", "060000015", true},
    IeCase{"CE_short_padded_with_zeros", "CE", "19", true},
    IeCase{"CE_one_padded_fails", "CE", "1", false},
    IeCase{"CE_digit_wrong", "CE", "060000016", false},
    IeCase{"CE_ten_digits", "CE", "0060000015", false},
    IeCase{"DF_valid", "DF", "0730000100109", true},
    IeCase{"DF_digit_wrong", "DF", "0730000100108", false},
    IeCase{"ES_valid", "ES", "999999990", true},
    IeCase{"ES_digit_wrong", "ES", "999999999", false},
    IeCase{"GO_valid", "GO", "109876547", true},
    IeCase{"GO_remainder_one_inside_range", "GO", "101031051", true},
    IeCase{"GO_remainder_one_inside_range_zero", "GO", "101031050", false},
    IeCase{"GO_remainder_one_outside_range", "GO", "102000000", true},
    IeCase{"GO_special_number_zero", "GO", "110944020", true},
    IeCase{"GO_special_number_one", "GO", "110944021", true},
    IeCase{"GO_right_digit_wrong_prefix", "GO", "129876542", false},
    IeCase{"GO_digit_wrong", "GO", "109876548", false},
    IeCase{"MA_valid", "MA", "120000385", true},
    IeCase{"MA_digit_wrong", "MA", "120000386", false},
    IeCase{"MG_valid", "MG", "0623079040081", true},
    IeCase{"MG_twelfth_wrong", "MG", "0623079040071", false},
    IeCase{"MG_thirteenth_wrong", "MG", "0623079040082", false},
    IeCase{"MG_rural_producer_not_examined", "MG", "PR1234", true},
    IeCase{"MS_valid", "MS", "280000006", true},
    IeCase{"MS_right_digit_wrong_prefix", "MS", "290000009", false},
    IeCase{"MT_valid", "MT", "00130000019", true},
    IeCase{"MT_nine_digits_padded", "MT", "130000019", true},
    IeCase{"MT_digit_wrong", "MT", "00130000018", false},
    IeCase{"MT_eight_digits", "MT", "13000001", false},
    IeCase{"MT_twelve_digits", "MT", "001300000190", false},
    IeCase{"PA_valid", "PA", "159999995", true},
    IeCase{"PA_right_digit_wrong_prefix", "PA", "169999998", false},
    IeCase{"PB_valid", "PB", "060000015", true},
    IeCase{"PB_digit_wrong", "PB", "060000014", false},
    IeCase{"PE_valid", "PE", "18100100000049", true},
    IeCase{"PE_digit_wrong", "PE", "18100100000048", false},
    IeCase{"PI_valid", "PI", "012345679", true},
    IeCase{"PI_digit_wrong", "PI", "012345670", false},
    IeCase{"PR_valid", "PR", "1234567850", true},
    IeCase{"PR_ninth_wrong", "PR", "1234567860", false},
    IeCase{"PR_tenth_wrong", "PR", "1234567851", false},
    IeCase{"RJ_valid", "RJ", "99999993", true},
    IeCase{"RJ_digit_wrong", "RJ", "99999994", false},
    IeCase{"RN_valid", "RN", "200400401", true},
    IeCase{"RN_digit_wrong", "RN", "200400402", false},
    IeCase{"RO_nine_digits", "RO", "101625213", true},
    IeCase{"RO_nine_digits_wrong", "RO", "101625214", false},
    IeCase{"RO_nine_digits_are_judged_by_the_nine_digit_rule_only", "RO", "101625201", false},
    IeCase{"RO_fourteen_digits", "RO", "00000000625213", true},
    IeCase{"RO_fourteen_with_punctuation", "RO", "0000000062521-3", true},
    IeCase{"RO_remainder_zero_expects_one", "RO", "00000000625281", true},
    IeCase{"RO_remainder_zero_zero_fails", "RO", "00000000625280", false},
    IeCase{"RO_remainder_one_expects_zero", "RO", "00000000625230", true},
    IeCase{"RO_fifteen_digits", "RO", "100000000625213", false},
    IeCase{"RR_valid", "RR", "240066281", true},
    IeCase{"RR_digit_wrong", "RR", "240066282", false},
    IeCase{"RR_right_digit_wrong_prefix", "RR", "250066283", false},
    IeCase{"RS_valid", "RS", "2243658792", true},
    IeCase{"RS_digit_wrong", "RS", "2243658793", false},
    IeCase{"RS_city_above_467", "RS", "4683658797", false},
    IeCase{"RS_city_zero", "RS", "0003658792", false},
    IeCase{"SC_valid", "SC", "251040852", true},
    IeCase{"SC_digit_wrong", "SC", "251040853", false},
    IeCase{"SE_valid", "SE", "271234563", true},
    IeCase{"SE_digit_wrong", "SE", "271234564", false},
    IeCase{"SP_industry", "SP", "110042490114", true},
    IeCase{"SP_ninth_wrong", "SP", "110042491114", false},
    IeCase{"SP_twelfth_wrong", "SP", "110042490115", false},
    IeCase{"SP_thirteen_digits", "SP", "1100424901140", false},
    IeCase{"SP_rural_producer_tenth_character", "SP", "P011004243002", true},
    IeCase{"SP_rural_producer_wrong", "SP", "P011004244002", false},
    IeCase{"SP_rural_producer_lower_case", "SP", "p011004243002", true},
    IeCase{"SP_rural_producer_short", "SP", "P01100424", false},
    IeCase{"TO_valid", "TO", "29010227836", true},
    IeCase{"TO_digit_wrong", "TO", "29010227837", false},
    IeCase{"TO_kind_outside_list", "TO", "29040227836", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StateRegistrationDispatch, EmptyAndExemptPassForAnyStateDotFails)
{
    // XX is no state, yet empty text and the exempt words pass with it, so they are settled before
    // the state is looked up. The words are trimmed and matched in either case. A lone dot is not
    // empty and fails.
    for (const char* uf : {"SP", "MG", "RO", "XX"}) {
        EXPECT_TRUE(ValidateStateRegistration("", uf)) << uf;
        EXPECT_TRUE(ValidateStateRegistration("ISENTO", uf)) << uf;
        EXPECT_TRUE(ValidateStateRegistration("  isenta \r\n", uf)) << uf;
        EXPECT_FALSE(ValidateStateRegistration(" . ", uf)) << uf;
    }
}

TEST(StateRegistrationDispatch, StateInEitherCaseOutsideTheTableFails)
{
    // The state code is accepted in either case, and blanks or tabs around the number are dropped
    // before the length counts.
    EXPECT_TRUE(ValidateStateRegistration("110042490114", "sp"));
    EXPECT_TRUE(ValidateStateRegistration(" 110042490114\t", "Sp"));
    EXPECT_FALSE(ValidateStateRegistration("110042490114", "XX"));
    // An empty state passes only empty or exempt text; a real number needs a known state.
    EXPECT_FALSE(ValidateStateRegistration("110042490114", ""));
}

TEST(StateRegistrationDispatch, PunctuationFailsEveryStateButRondoniasLongForm)
{
    // The digits in these three would pass without their marks, so it is the punctuation that
    // fails them; callers must strip it first.
    EXPECT_FALSE(ValidateStateRegistration("110.042.490.114", "SP"));
    EXPECT_FALSE(ValidateStateRegistration("062.307.904/0081", "MG"));
    EXPECT_FALSE(ValidateStateRegistration("24.000.004-8", "AL"));
    EXPECT_TRUE(ValidateStateRegistration("0000000062521-3", "RO"));
    // Direct calls show where the exception lies: the fourteen-digit rule looks past the hyphen,
    // the nine-digit rule does not.
    EXPECT_TRUE(ValidateIE_RO14("0000000062521-3"));
    EXPECT_FALSE(ValidateIE_RO9("0000000062521-3"));
}

// The expected text is what the mask produces, not a verdict; some rows hold registrations that no
// state would accept.
struct MaskCase {
    const char* name;
    const char* state;
    const char* registration;
    const char* expected;
};

class StateRegistrationMask : public ::testing::TestWithParam<MaskCase> {};

// Formatting does not validate, so a wrong number still comes back laid out and must be checked
// separately.
TEST_P(StateRegistrationMask, LaysTheDigitsIntoTheMask)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(FormatStateRegistration(c.registration, c.state), QString::fromUtf8(c.expected));
}

// Separators stay even where digits run out, so 123 for SP gives "123...". Up to four characters
// past the end of the mask are kept: 99999993ABCDE for RJ ends in ABCD and loses the E. An unknown
// state behaves like an empty mask, which leaves those four characters alone, so 123456 becomes
// 1234. RO has a second layout for fourteen digits, with the hyphen before the last one.
INSTANTIATE_TEST_SUITE_P(Cases, StateRegistrationMask, ::testing::Values(
    MaskCase{"SP_points_after_3_6_9_nothing_after_last", "SP", "110042490114", "110.042.490.114"},
    MaskCase{"AC", "AC", "0100482300112", "01.004.823/001-12"},
    MaskCase{"MG", "MG", "0623079040081", "062.307.904/0081"},
    MaskCase{"PE", "PE", "18100100000049", "18.1.001.0000004-9"},
    MaskCase{"RS", "RS", "2243658792", "224/3658792"},
    MaskCase{"RO", "RO", "101625213", "101.62521-3"},
    MaskCase{"RO_fourteen_digits_keep_every_digit", "RO", "00000003974421", "0000000397442-1"},
    MaskCase{"PA", "PA", "159999995", "15-999999-5"},
    MaskCase{"mask_without_separators", "ES", "999999990", "999999990"},
    MaskCase{"lower_case_state", "rj", "99999993", "99.999.99-3"},
    MaskCase{"short_keeps_the_separators", "SP", "123", "123..."},
    MaskCase{"four_characters_beyond_the_mask", "RJ", "99999993ABCDE", "99.999.99-3ABCD"},
    MaskCase{"unknown_state_keeps_four_characters", "XX", "123456", "1234"},
    MaskCase{"blanks_trimmed_from_the_result", "XX", " 12 ", "12"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
