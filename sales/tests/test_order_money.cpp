// The order's money rules as tables of worked cases.

#include "sales/OrderMoney.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks the order's arithmetic on its own, with no database: item totals, surcharge and its
// reversal, the spread of a discount, instalments and due dates. Amounts are written as decimal
// text and parsed into Money, so expected figures are compared as exact decimals. Item totals and
// instalments run as parameterised suites, with a test per table row named after that row; the
// other rules are asserted directly or in loops. The instalment sweep asks for the refusal first
// and splits a total when there is none.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

struct ItemCase {
    const char* name;
    const char* quantity;
    const char* unit;
    const char* discount;
    char type;
    const char* valueTotItem;
    const char* valueTotSDscto;
};

class ItemTotalsTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemTotalsTest, computesTheCalculatedFields)
{
    const ItemCase& c = GetParam();
    // The gross, valueTotSDscto, is compared along with the net because the two round differently:
    // the gross keeps its extra decimals (1.5 x 2.99 = 4.485), the net is rounded to centavos.
    const ItemTotals t = CalcItemTotals(m(c.quantity), m(c.unit), m(c.discount), QChar::fromLatin1(c.type));
    EXPECT_EQ(t.valueTotItem, m(c.valueTotItem)) << c.name;
    EXPECT_EQ(t.valueTotSDscto, m(c.valueTotSDscto)) << c.name;
}

// 'F' takes its amount once from the line, 2 x 10 - 3 = 17, not once per unit. In the fractional
// row 4.485 less 5 % is 4.26075, which rounds to 4.26.
INSTANTIATE_TEST_SUITE_P(Cases, ItemTotalsTest,
    ::testing::Values(
        ItemCase{"fixedAmount", "2", "10", "3", 'F', "17", "20"},
        ItemCase{"percent", "3", "10", "10", 'P', "27", "30"},
        ItemCase{"noTypeGivesTheGross", "3", "10", "10", ' ', "30", "30"},
        ItemCase{"fullPercentShowsTheGross", "1", "10", "100", 'P', "10", "10"},
        // 3 x 3.335 = 10.005 less 0 rounds half to even: 10.00
        ItemCase{"halfRoundsToEven", "3", "3.335", "0", 'F', "10", "10.005"},
        ItemCase{"fractionalQuantity", "1.5", "2.99", "5", 'P', "4.26", "4.485"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Surcharge, isAddedOnceFromTheBasePrice)
{
    // Saving an item twice with 10 % on 100.00 must stay at 110.00.
    const Money once = SurchargedUnitPrice(m("100"), m("10"));
    EXPECT_EQ(once, m("110"));
    // Taking the surcharge off first returns 100.00, so adding it again gives 110.00; added
    // straight onto the stored 110.00 it would give 121.00.
    EXPECT_EQ(SurchargedUnitPrice(BaseUnitPrice(once, m("10")), m("10")), m("110"));
}

TEST(Surcharge, baseIsRecoveredFromStoredPrices)
{
    // 0.99 with 33.33 % is 1.319967, more decimals than Money's four can hold. The reversal must
    // still land exactly on the base.
    const struct {
        const char* base;
        const char* percent;
    } cases[] = {{"100", "10"}, {"33.33", "7"}, {"0.99", "33.33"}, {"19.90", "2.5"}, {"1234.567", "12"}, {"5", "0"}};
    for (const auto& c : cases) {
        const Money stored = SurchargedUnitPrice(m(c.base), m(c.percent));
        EXPECT_EQ(BaseUnitPrice(stored, m(c.percent)), m(c.base)) << c.base << " " << c.percent;
    }
}

TEST(Spread, percentOfAFixedAmount)
{
    // "Fixo" 10.00 on products of 200.00 gives 5 % to every item.
    EXPECT_EQ(SpreadPercent(true, m("10"), m("200")), m("5"));
    EXPECT_EQ(SpreadPercent(false, m("7.5"), m("200")), m("7.5"));
    EXPECT_EQ(SpreadPercent(true, m("10"), m("300")), m("3.33"));
    // With no product value there is nothing to divide by, and the percentage is zero.
    EXPECT_EQ(SpreadPercent(true, m("10"), Money()), Money());
    EXPECT_EQ(SpreadTarget(true, m("10"), m("300")), m("10"));
    // 10 % of 33.35 is 3.335, rounded to 3.34. A fixed amount is its own target, even when its
    // percentage had to be rounded to 3.33.
    EXPECT_EQ(SpreadTarget(false, m("10"), m("33.35")), m("3.34"));
}

struct SplitCase {
    const char* name;
    const char* total;
    int count;
    int interest;
    bool card;
    const char* fee;
    std::vector<const char*> values;
    std::vector<const char*> fees;
};

class InstalmentTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InstalmentTest, addsUpToTheTotal)
{
    const SplitCase& c = GetParam();
    InstalmentTerms terms;
    terms.count = c.count;
    terms.daysBetween = 30;
    terms.interestPercent = Money::fromInt(c.interest);
    terms.card = c.card;
    terms.cardFeePercent = m(c.fee);
    const QList<Instalment> parts = SplitInstalments(m(c.total), QDate(2024, 1, 31), terms);
    // Stops here on a wrong count, because the loop below indexes the expected lists by
    // instalment.
    ASSERT_EQ(parts.size(), qsizetype(c.values.size())) << c.name;
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].value, m(c.values[size_t(i)])) << c.name << " #" << i;
        EXPECT_EQ(parts[i].cardFee, m(c.fees[size_t(i)])) << c.name << " #" << i;
        EXPECT_EQ(parts[i].number, i + 1);
        // Due dates step by days, not calendar months: from 31 January 2024 the second falls on 1
        // March and the third on 31 March.
        EXPECT_EQ(parts[i].dueDate, QDate(2024, 1, 31).addDays(30 * i));
    }
}

// In the rounded card row 50.01 / 2 is 25.005, so the first instalment is 25.00 and the last
// 25.01. Their 2.5 % fees are 0.625, which rounds to even as 0.62, and 0.62525, which gives 0.63.
INSTANTIATE_TEST_SUITE_P(Cases, InstalmentTest,
    ::testing::Values(
        SplitCase{"lastTakesTheRemainder", "100", 3, 0, false, "0", {"33.33", "33.33", "33.34"}, {"0", "0", "0"}},
        SplitCase{"noCountIsOne", "100", 0, 0, false, "0", {"100"}, {"0"}},
        SplitCase{"interestOnEveryInstalment", "100", 1, 2, false, "0", {"102"}, {"0"}},
        SplitCase{"interestSplitExactly", "100", 3, 2, false, "0", {"34", "34", "34"}, {"0", "0", "0"}},
        SplitCase{"cardFeePerInstalment", "100", 1, 0, true, "3", {"100"}, {"3"}},
        SplitCase{"cardFeeRounded", "50.01", 2, 0, true, "2.5", {"25.00", "25.01"}, {"0.62", "0.63"}},
        SplitCase{"zeroTotal", "0", 2, 0, false, "0", {"0", "0"}, {"0", "0"}},
        SplitCase{"negativeCountWritesNothing", "100", -1, 0, false, "0", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Regression: a tiny total in many instalments wrote a negative last one (0.10 in 12
// gave -0.01). Every split the refusal lets through is of positive instalments adding
// up to the total; what it refuses could not be so split.
TEST(Instalments, areNeverNothingOrLessAndATotalTooSmallIsRefused)
{
    InstalmentTerms terms;
    for (int count = 1; count <= 40; ++count) {
        terms.count = count;
        for (qint64 cents = 1; cents <= 300; ++cents) {
            // Money counts ten-thousandths, so a centavo is 100 units.
            const Money total = Money::fromUnits(cents * 100);
            const QString refusal = InstalmentsRefusal(total, terms);
            // Without interest the limit is exact: 12 centavos in 12 instalments pass, 11 are
            // refused.
            EXPECT_EQ(refusal.isEmpty(), cents >= count) << cents << " in " << count;
            if (!refusal.isEmpty())
                continue;
            Money sum;
            for (const Instalment& p : SplitInstalments(total, QDate(2024, 1, 31), terms)) {
                EXPECT_GT(p.value, Money()) << cents << " in " << count << " #" << p.number;
                sum += p.value;
            }
            EXPECT_EQ(sum, total) << cents << " in " << count;
        }
    }
    terms.count = 12;
    EXPECT_EQ(InstalmentsRefusal(m("0.10"), terms),
              QStringLiteral("O valor R$0,10 não pode ser dividido em 12 parcelas: cada parcela deve ser de no mínimo R$0,01!"));
    EXPECT_TRUE(InstalmentsRefusal(Money(), terms).isEmpty()) << "nothing to split";
    terms.interestPercent = m("25");
    EXPECT_TRUE(InstalmentsRefusal(m("0.10"), terms).isEmpty()) << "0.12 with its interest: a centavo each";
}

TEST(FirstDue, followsThePaymentTerms)
{
    const QDate day(2024, 3, 10);
    EXPECT_EQ(FirstDueDate(day, 0, 30, false), day);
    // A single instalment waits the 30 days, while the first of three falls on the day itself
    // unless the last argument is true.
    EXPECT_EQ(FirstDueDate(day, 1, 30, false), day.addDays(30));
    EXPECT_EQ(FirstDueDate(day, 3, 30, false), day);
    EXPECT_EQ(FirstDueDate(day, 3, 30, true), day.addDays(30));
}

TEST(PaymentText, showsTheInstalmentCount)
{
    EXPECT_EQ(PaymentDescriptionText(QStringLiteral("BOLETO"), 3), QStringLiteral("BOLETO  3X"));
    EXPECT_EQ(PaymentDescriptionText(QStringLiteral("DINHEIRO"), 0), QStringLiteral("DINHEIRO"));
}

} // namespace
