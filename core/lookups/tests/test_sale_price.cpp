/*
 * Checks how the purchase and sale rates stored for a figure turn a cost into suggested prices,
 * and that a missing purchase rule counts as no credit while a failed lookup is an error.
 */
#include "core/lookups/SalePrice.h"
#include "core/lookups/tests/LookupsFixture.h"

namespace {

Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

class SalePrice : public LookupsFixture
{
protected:
    // The figure is fixed at 3, as in SetUp() and in the calls to CalcSalePrice; another number
    // would leave the rates unfound.
    void rule(int id, const char* finality, const char* home, const char* destination, const char* rate)
    {
        exec(QStringLiteral("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, "
                            "IFG_DESTINATION, IFG_ALIQUOTA, COP_ID) VALUES (:ID, 3, 1, :F, :H, :D, :R, 1)"),
             {{"ID", id}, {"F", QString::fromLatin1(finality)}, {"H", QString::fromLatin1(home)},
              {"D", QString::fromLatin1(destination)}, {"R", QVariant::fromValue(M(rate))}});
    }
    void SetUp() override
    {
        LookupsFixture::SetUp();
        exec(QStringLiteral("INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (1, '5102')"));
        exec(QStringLiteral("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION) VALUES (3, 'TRIBUTADO')"));
    }
    static SalePriceInput costOf100()
    {
        SalePriceInput in;
        in.supplierCost = M("100");
        in.markupPercent = M("30");
        in.incidence = QLatin1Char('S');
        return in;
    }
};

} // namespace

TEST_F(SalePrice, RatesOfTheFigureDriveTheSuggestion)
{
    rule(1, "1", "SP", "SP", "12");
    rule(2, "2", "SP", "SP", "18");
    SalePriceOutput out;
    ASSERT_TRUE(CalcSalePrice(db, 3, "SP", "SP", 1, costOf100(), out));
    EXPECT_EQ(out.replacementCost, M("100"));
    // Rule 1 takes 12 off the cost of 100, which leaves 88. With 18 from rule 2 and the markup of
    // 30, the price is 88 / (1 - 0.18 - 0.30) = 169.2308; without the markup it is 88 / 0.82 =
    // 107.3171.
    EXPECT_EQ(out.netCost, M("88"));
    EXPECT_EQ(out.markupPrice, M("169.2308"));
    EXPECT_EQ(out.zeroMarginPrice, M("107.3171"));
}

TEST_F(SalePrice, FigureWithoutAPurchaseRuleGivesNoCreditNotAFailure)
{
    rule(2, "2", "SP", "SP", "18");
    SalePriceOutput out;
    ASSERT_TRUE(CalcSalePrice(db, 3, "RJ", "SP", 1, costOf100(), out));
    // No purchase rule covers RJ, so nothing comes off the 100, while the 18 of rule 2 still
    // counts: 100 / 0.52 = 192.3077.
    EXPECT_EQ(out.netCost, M("100"));
    EXPECT_EQ(out.markupPrice, M("192.3077"));
}

TEST_F(SalePrice, FailedRateLookupWritesNothing)
{
    SalePriceOutput out;
    out.netCost = M("1");
    EXPECT_FALSE(CalcSalePrice(brokenConnection(), 3, "SP", "SP", 1, costOf100(), out));
    EXPECT_EQ(out.netCost, M("1"));
}
