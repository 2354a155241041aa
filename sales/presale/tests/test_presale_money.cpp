// The money rules of the pre-sale: the ABNT NBR 5891 rounding of an item's share,
// the spread that adds up to the discount, the receivables with the change taken
// once, and the coupons a total earns.

#include "sales/presale/PreSaleMoney.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

QList<Money> list(std::initializer_list<const char*> values)
{
    QList<Money> out;
    for (const char* v : values)
        out.append(m(v));
    return out;
}

Money sum(const QList<Money>& values)
{
    Money total;
    for (const Money v : values)
        total += v;
    return total;
}

TEST(AbntRounding, roundsTheExactShareByTheStandardsRules)
{
    struct Case {
        const char* name;
        const char* value;
        const char* percent;
        const char* expected;
    } cases[] = {
        {"below half goes", "33.33", "10", "3.33"},
        {"above half goes up", "33.37", "10", "3.34"},
        {"exact half, even digit kept", "0.50", "5", "0.02"},
        {"exact half, odd digit raised", "0.70", "5", "0.04"},
        {"half then more digits goes up", "10.01", "0.25", "0.03"},
        // 1.00 x 1.4999 % is 0.014999: a product first rounded to four decimals
        // (0.0150) would then be taken for an exact half.
        {"no rounding before the last step", "1.00", "1.4999", "0.01"},
        {"negative value rounds away symmetrically", "-0.70", "5", "-0.04"},
        {"nothing", "0", "10", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AbntPercentOf(m(c.value), m(c.percent)), m(c.expected));
    }
}

TEST(PreSaleDiscountSpread, theSharesAddUpToTheDiscountWithTheLastItemTakingTheDifference)
{
    // 10.00 off 30.00 is 33.33 %: 3.33 + 3.33 + 3.33 is a centavo short.
    const QList<Money> shortfall = SpreadPreSaleDiscount(list({"10", "10", "10"}), m("10"), m("33.33"));
    EXPECT_EQ(shortfall, list({"3.33", "3.33", "3.34"}));

    // 2.00 off 3.00 rounds every share up: the last gives the excess back.
    const QList<Money> excess = SpreadPreSaleDiscount(list({"1", "1", "1"}), m("2"), m("66.67"));
    EXPECT_EQ(sum(excess), m("2"));
    EXPECT_EQ(excess.last(), m("0.66"));

    // An exchange credit on the sale leaves a percentage above the items' own: the
    // last item cannot give back more than its share, the ones before it do.
    const QList<Money> credit = SpreadPreSaleDiscount(list({"50", "0.10"}), m("10"), m("40"));
    EXPECT_EQ(sum(credit), m("10"));
    EXPECT_EQ(credit, list({"10", "0"}));
    for (const Money share : credit)
        EXPECT_GE(share, Money());

    EXPECT_TRUE(SpreadPreSaleDiscount({}, m("5"), m("10")).isEmpty());
}

TEST(PreSaleDiscountSpread, aFixedDiscountIsTheShareOfTheTotalToTwoDecimals)
{
    EXPECT_EQ(PreSaleDiscountPercent(true, m("10"), m("30")), m("33.33"));
    EXPECT_EQ(PreSaleDiscountPercent(false, m("7.5"), m("30")), m("7.5"));
    EXPECT_EQ(PreSaleDiscountPercent(true, m("10"), Money()), Money());
}

TEST(PreSaleReceivablesRule, theChangeIsTakenOnceFromTheRowThatGaveIt)
{
    InstalmentTerms three;
    three.count = 3;
    three.daysBetween = 30;
    const QDate day(2024, 3, 1);
    const QList<Instalment> parts = PreSaleReceivables({m("90"), m("10"), three}, day);
    ASSERT_EQ(parts.size(), 3);
    Money total;
    for (const Instalment& p : parts)
        total += p.value;
    EXPECT_EQ(total, m("80")) << "the change comes off the row, not off every instalment";
    EXPECT_EQ(parts[0].dueDate, day.addDays(30));
    EXPECT_EQ(parts[2].dueDate, day.addDays(90));

    InstalmentTerms cash;
    const QList<Instalment> paidAtOnce = PreSaleReceivables({m("50"), m("7.50"), cash}, day);
    ASSERT_EQ(paidAtOnce.size(), 1);
    EXPECT_EQ(paidAtOnce[0].value, m("42.50"));
    EXPECT_EQ(paidAtOnce[0].dueDate, day);

    EXPECT_TRUE(PreSaleReceivables({m("5"), m("5"), cash}, day).isEmpty());
}

TEST(PromotionCoupons, countTheWholeAmountsAndRefuseADivisorThatIsNone)
{
    struct Case {
        const char* name;
        const char* total;
        const char* parameter;
        std::optional<int> expected;
    } cases[] = {
        {"two full amounts", "250", "100", 2},
        {"below the amount", "99.99", "100", 0},
        {"an amount with centavos", "202", "50,5", 4},
        {"zero turns them off", "250", "0", std::nullopt},
        {"negative turns them off", "250", "-10", std::nullopt},
        {"no number turns them off", "250", "CEM", std::nullopt},
        {"empty turns them off", "250", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PromotionCouponCount(m(c.total), QString::fromLatin1(c.parameter)), c.expected);
    }
}

} // namespace
