#include "platform/devices/scale/ScaleAnswerParser.h"

#include <gtest/gtest.h>

namespace {

QByteArray frame(const char* field)
{
    return QByteArray("\x02") + field + QByteArray("\x03");
}

struct AnswerCase {
    const char* name;
    QByteArray bytes;
    ScaleStatus status;
    qint64 grams = 0;
};

// Lines deliver an answer in any pieces: whole, and one byte at a time.
TEST(ScaleAnswerParser, ReadsEveryAnswerInAnyPieces)
{
    const AnswerCase cases[] = {
        {"five_digits_are_grams", frame("01250"), ScaleStatus::Weight, 1250},
        {"six_digit_scale", frame("012500"), ScaleStatus::Weight, 12500},
        {"empty_platter", frame("00000"), ScaleStatus::Weight, 0},
        {"decimal_point_as_written", frame("1.250"), ScaleStatus::Weight, 1250},
        {"decimal_comma_as_written", frame("012,5"), ScaleStatus::Weight, 12500},
        {"blanks_padding_the_field", frame("  125"), ScaleStatus::Weight, 125},
        {"blanks_only", frame("     "), ScaleStatus::InvalidAnswer},
        {"noise_before_the_frame", QByteArray("\x15\x00\xff", 3) + frame("00500"), ScaleStatus::Weight, 500},
        {"second_stx_starts_over", QByteArray("\x02" "9") + frame("01000"), ScaleStatus::Weight, 1000},
        {"moving", frame("IIIII"), ScaleStatus::Unstable},
        {"moving_six_digits", frame("IIIIII"), ScaleStatus::Unstable},
        {"below_zero", frame("NNNNN"), ScaleStatus::Negative},
        {"over_capacity", frame("SSSSS"), ScaleStatus::Overload},
        {"mixed_states", frame("IINNN"), ScaleStatus::InvalidAnswer},
        {"letter_in_weight", frame("12A45"), ScaleStatus::InvalidAnswer},
        {"field_too_short", frame("125"), ScaleStatus::InvalidAnswer},
        {"seven_digits", frame("1234567"), ScaleStatus::InvalidAnswer},
        {"two_points", frame("1.2.3"), ScaleStatus::InvalidAnswer},
        {"four_decimals", frame("1.2500"), ScaleStatus::InvalidAnswer},
        {"noise_longer_than_any_answer", QByteArray(100, '?'), ScaleStatus::InvalidAnswer},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleAnswerParser whole;
        const std::optional<ScaleReading> r = whole.feed(c.bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->weight, Money::fromScaled(c.grams, 3));

        ScaleAnswerParser pieces;
        std::optional<ScaleReading> last;
        for (char b : c.bytes)
            if (!last)
                last = pieces.feed(QByteArray(1, b));
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->status, c.status);
        EXPECT_EQ(last->weight, r->weight);
        EXPECT_EQ(last->answer, r->answer);
    }
}

TEST(ScaleAnswerParser, AnIncompleteAnswerWaitsAndCountsAsReceived)
{
    ScaleAnswerParser p;
    EXPECT_FALSE(p.receivedAnything());
    EXPECT_FALSE(p.feed(QByteArray("\x02" "012")).has_value());
    EXPECT_TRUE(p.receivedAnything());
    const std::optional<ScaleReading> r = p.feed(QByteArray("50\x03" "\x02" "99999\x03"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->weight, Money::fromScaled(1250, 3));
    // What followed the answer belongs to no request.
    EXPECT_EQ(p.feed(QByteArray("\x02" "00001\x03"))->weight, Money::fromScaled(1250, 3));
    p.reset();
    EXPECT_FALSE(p.receivedAnything());
}

} // namespace
