/*
 * Checks discounts, the profit margin and the sale price built from cost, tax rates and markup.
 * The price tests share a fixture that prepares a basic input, fills the output with marker values
 * and sends the day log to a fresh folder under a fixed clock. A test then adjusts the input,
 * calls CalcSalePriceFromRates, and looks at the returned flag, the four outputs and the log. On
 * failure the outputs must stay as they were, and arithmetic errors must also leave a log line.
 */
#include "core/helpers/HelperError.h"
#include "core/helpers/Pricing.h"

#include "core/base/DayLog.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The text must be one Money::parse accepts, because the result is dereferenced without a check.
Money m(const char* text)
{
    return *Money::parse(text);
}

TEST(DiscountValue, PercentOfTheTotalInCentavosOtherKindsAsEntered)
{
    // Only an upper-case P means a percentage; the other kinds return the entered value. The
    // result is rounded to centavos, half to even: 12.5% of 0.20 is 0.025 and gives 0.02, while
    // 12.5% of 0.60 is 0.075 and gives 0.08.
    const struct {
        const char* kind;
        const char* entered;
        const char* total;
        const char* expected;
    } cases[] = {
        {"P", "10", "59.99", "6.00"},
        {"V", "10", "59.99", "10"},
        {"", "10", "59.99", "10"},
        {"p", "10", "59.99", "10"},
        {"P", "12.5", "0.20", "0.02"},
        {"P", "12.5", "0.60", "0.08"},
        {"P", "-10", "59.99", "-6.00"},
        {"P", "100", "1234.5678", "1234.57"},
        {"P", "0", "59.99", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscountValue(QString::fromLatin1(c.kind), m(c.entered), m(c.total)), m(c.expected))
            << c.kind << " " << c.entered << " of " << c.total;
}

TEST(CalcProfitMargin, MarginOverTheSalePrice)
{
    // (120 - 88) / 150 x 100 = 21.3333: the profit is divided by the third argument, the sale
    // price, not by the cost. The small values below are ties at the fifth decimal, 0.03125 and
    // 0.09375, which go to the even digit.
    EXPECT_EQ(CalcProfitMargin(m("88"), m("120"), m("150")), m("21.3333"));
    EXPECT_EQ(CalcProfitMargin(m("100"), m("80"), m("100")), m("-20"));
    EXPECT_EQ(CalcProfitMargin(m("0"), m("0.0001"), m("0.32")), m("0.0312"));
    EXPECT_EQ(CalcProfitMargin(m("0"), m("0.0003"), m("0.32")), m("0.0938"));
    try {
        CalcProfitMargin(m("88"), m("120"), Money());
        ADD_FAILURE() << "a sale price of 0 did not throw";
    } catch (const HelperError& e) {
        EXPECT_EQ(e.kind(), HelperError::Kind::Division);
    }
}

class SalePrice : public ::testing::Test {
protected:
    void SetUp() override
    {
        logFolder = TestEnv::newDir("pricing") + "/Log";
        SetDayLogFolder(logFolder);
        // The clock fixes both the log's file name, read back in log(), and the time at the start
        // of its line.
        SetDayLogClock([] { return QDateTime(QDate(2025, 6, 2), QTime(10, 0)); });
        in.supplierCost = m("100");
        in.incidence = u'S';
        in.markupPercent = m("30");
        // Four different negative markers, so a single output written by mistake shows up and can
        // be told from zero.
        untouched = {m("-1"), m("-2"), m("-3"), m("-4")};
        out = untouched;
    }
    // Folder and clock are set outside the fixture object and would outlive it, so they are put
    // back for the tests that follow.
    void TearDown() override
    {
        SetDayLogFolder(QString());
        SetDayLogClock(nullptr);
    }
    // A missing file reads as empty, so an empty result also covers a log that was never created.
    QByteArray log() const
    {
        QFile f(logFolder + "/20250602.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void expectUntouched() const
    {
        EXPECT_EQ(out.replacementCost, untouched.replacementCost);
        EXPECT_EQ(out.netCost, untouched.netCost);
        EXPECT_EQ(out.markupPrice, untouched.markupPrice);
        EXPECT_EQ(out.zeroMarginPrice, untouched.zeroMarginPrice);
    }

    QString logFolder;
    SalePriceInput in;
    SalePriceOutput out;
    SalePriceOutput untouched;
};

TEST_F(SalePrice, CreditOfThePurchaseRateAndMarkupOverTheSaleRate)
{
    ASSERT_TRUE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    EXPECT_EQ(out.replacementCost, m("100"));
    // 100 less the 12% purchase credit is 88. The markup price divides that by 1 - (18 + 30) / 100
    // = 0.52, and the zero margin price leaves the markup out, 88 / 0.82.
    EXPECT_EQ(out.netCost, m("88"));
    EXPECT_EQ(out.markupPrice, m("169.2308"));
    EXPECT_EQ(out.zeroMarginPrice, m("107.3171"));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SalePrice, IncidenceDecidesWherePisAndCofinsCount)
{
    in.freight = m("10");
    in.expenses = m("5");
    in.sourceIcms = m("2");
    in.entryIpi = m("3");
    in.bonus = m("20");
    in.pisPercent = m("1.65");
    in.cofinsPercent = m("7.6");
    in.expensePercent = m("5");
    // Replacement cost is 100 + 10 + 5 + 2 + 3 - 20 = 100 in all three rows. PIS and Cofins total
    // 9.25: A takes them off the cost and adds them to the sale side, S uses them on the sale side
    // only, E on the cost only. For A, net is 100 - 12 - 9.25 = 78.75, the markup divisor is
    // 0.3775 and the zero margin divisor 0.7275, which leaves out the 5% expense as well as the
    // markup.
    const struct {
        const char* name;
        char16_t incidence;
        const char* net;
        const char* markup;
        const char* zero;
    } cases[] = {
        {"both_sides", u'A', "78.75", "208.6093", "108.2474"},
        {"no_credit_on_purchase", u'S', "88", "233.1126", "120.9622"},
        {"none_on_sale", u'E', "78.75", "167.5532", "96.0366"},
    };
    for (const auto& c : cases) {
        in.incidence = QChar(c.incidence);
        ASSERT_TRUE(CalcSalePriceFromRates(in, m("12"), m("18"), out)) << c.name;
        EXPECT_EQ(out.replacementCost, m("100")) << c.name;
        EXPECT_EQ(out.netCost, m(c.net)) << c.name;
        EXPECT_EQ(out.markupPrice, m(c.markup)) << c.name;
        EXPECT_EQ(out.zeroMarginPrice, m(c.zero)) << c.name;
    }
}

TEST_F(SalePrice, ForcedRateReplacesOnlyRatesAboveZero)
{
    // The forced 7 replaces the purchase rate of 12, giving 93, but a sale rate of 0 stays 0, so
    // the markup price is 93 / 0.70. A negative rate stays negative too and still fails.
    in.forcedRate = m("7");
    ASSERT_TRUE(CalcSalePriceFromRates(in, m("12"), Money(), out));
    EXPECT_EQ(out.netCost, m("93"));
    EXPECT_EQ(out.markupPrice, m("132.8571"));
    EXPECT_EQ(out.zeroMarginPrice, m("93"));

    // The successful call above filled the outputs, so the markers must be restored before
    // checking that a failure writes nothing.
    out = untouched;
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("-1"), m("18"), out));
    expectUntouched();
}

TEST_F(SalePrice, FailedRateOrMissingCostWritesNothing)
{
    // A negative rate on either side makes the call fail, as does a cost of zero or below. These
    // refusals are not logged, unlike the arithmetic errors.
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("-1"), m("18"), out));
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("12"), m("-1"), out));
    in.supplierCost = Money();
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    in.supplierCost = m("-5");
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    expectUntouched();
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SalePrice, ShopIssuedDocumentWithoutCostSucceedsUnlessARateFailed)
{
    in.supplierCost = Money();
    in.shopIsIssuer = true;
    // True does not mean that prices were written: without a cost the outputs keep their old
    // values, so a caller must not read them as results. A failed rate still takes precedence over
    // the issuer flag.
    EXPECT_TRUE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    expectUntouched();
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("-1"), m("18"), out));
}

TEST_F(SalePrice, ZeroDivisorLogsAndWritesNothing)
{
    // 82 + 18 = 100, which makes the markup divisor exactly zero.
    in.markupPercent = m("82");
    EXPECT_FALSE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    expectUntouched();
    EXPECT_EQ(log(), QStringLiteral("02-06-2025 10:00:00 : Erro ao calcular preço de produto: divisão por zero\r\n").toUtf8());
}

TEST_F(SalePrice, ResultBeyondMoneyLogsAndWritesNothing)
{
    in.supplierCost = m("900000000000");
    // The divisor shrinks to 0.000001, so the price would be 9 x 10^17, beyond what Money can
    // hold. The costs and the zero margin price would fit, yet they are not written either.
    in.markupPercent = m("81.9999");
    EXPECT_FALSE(CalcSalePriceFromRates(in, Money(), m("18"), out));
    expectUntouched();
    EXPECT_TRUE(log().contains("Erro ao calcular preço de produto: valor fora da faixa"));
}

TEST_F(SalePrice, PercentagesAboveHundredGiveANegativePrice)
{
    // 18 + 90 = 108 makes the divisor -0.08, and 88 / -0.08 = -1100. Only a divisor of exactly
    // zero is refused.
    in.markupPercent = m("90");
    ASSERT_TRUE(CalcSalePriceFromRates(in, m("12"), m("18"), out));
    EXPECT_EQ(out.markupPrice, m("-1100"));
}

TEST_F(SalePrice, EachOutputRoundsHalfToEvenOnce)
{
    // 0.0005 - 0.0005 x 10 / 100 = 0.00045 -> 0.0004; 0.0004 / 0.8 = 0.0005 exactly.
    in.supplierCost = m("0.0005");
    in.markupPercent = m("20");
    ASSERT_TRUE(CalcSalePriceFromRates(in, m("10"), Money(), out));
    EXPECT_EQ(out.netCost, m("0.0004"));
    // The price starts from the rounded net cost; the unrounded 0.00045 / 0.8 would be 0.0005625
    // and give 0.0006.
    EXPECT_EQ(out.markupPrice, m("0.0005"));
    EXPECT_EQ(out.zeroMarginPrice, m("0.0004"));

    // 0.0001 / 0.4 = 0.00025 -> 0.0002, and 0.0003 / 0.4 = 0.00075 -> 0.0008.
    in.supplierCost = m("0.0001");
    in.markupPercent = Money();
    ASSERT_TRUE(CalcSalePriceFromRates(in, Money(), m("60"), out));
    EXPECT_EQ(out.markupPrice, m("0.0002"));
    in.supplierCost = m("0.0003");
    ASSERT_TRUE(CalcSalePriceFromRates(in, Money(), m("60"), out));
    EXPECT_EQ(out.markupPrice, m("0.0008"));
}

} // namespace
