/*
 * Checks how a payable is divided into instalments, first as a pure calculation and then on stored
 * rows. PlanPayableInstalments takes a total, the first due date, the day of entry and the terms,
 * and returns the shares or a refusal; its tests need no database. GenerateInstallments works on a
 * payable that is already saved: it reduces that row to the first share and adds the others beside
 * it.
 */
#include "finance/PayableInstalments.h"
#include "finance/tests/FinanceShop.h"

#include <gtest/gtest.h>

using namespace financetest;
using finance::PlanPayableInstalments;

namespace {

Money M(qint64 cents) { return Money::fromUnits(cents * 100); }

// The split once lost centavos (3 x 33,33 for 100,00) and let a too small value
// through; the shares now add up to the cent and the last takes the remainder.
TEST(PayableInstalmentPlan, SharesAddUpAndInterestGoesOnTheFurtherOnes)
{
    // The first due date lies after the day of entry, so no instalment in this test falls due on
    // the entry day.
    const QDate due(2026, 3, 10), entry(2026, 3, 1);
    struct Case { qint64 total; int count; int days; qint64 interestPct; QList<qint64> values; };
    // A count of 0 gives one instalment, just like a count of 1. Three cents in three is the
    // smallest total that still gives each share a cent. With 10 % on 100.00 in two, the first
    // share stays at 50.00 and the second becomes 55.00.
    const Case cases[] = {
        {10000, 3, 30, 0, {3333, 3333, 3334}},
        {10000, 0, 30, 0, {10000}},
        {10000, 1, 30, 0, {10000}},
        {100, 2, 30, 0, {50, 50}},
        {3, 3, 10, 0, {1, 1, 1}},
        {10000, 2, 30, 10, {5000, 5500}},
    };
    for (const Case& c : cases) {
        InstalmentTerms t;
        t.count = c.count;
        t.daysBetween = c.days;
        t.interestPercent = Money::fromInt(c.interestPct);
        const auto plan = PlanPayableInstalments(M(c.total), due, entry, t);
        ASSERT_TRUE(plan.ok()) << c.total << "/" << c.count;
        ASSERT_EQ(plan.value.size(), c.values.size()) << c.total << "/" << c.count;
        for (int i = 0; i < plan.value.size(); ++i) {
            EXPECT_EQ(plan.value[i].value, M(c.values[i])) << c.total << "/" << c.count << " #" << i + 1;
            EXPECT_EQ(plan.value[i].due, due.addDays(i * c.days));
            EXPECT_EQ(plan.value[i].number, i + 1);
        }
    }
}

TEST(PayableInstalmentPlan, TooSmallValuesAreRefusedAndEntryDayInstalmentsAreBornPaid)
{
    InstalmentTerms three;
    three.count = 3;
    three.daysBetween = 0;
    // Zero, a negative total and two cents for three instalments are refused alike, on the value's
    // field.
    for (qint64 cents : {0LL, -100LL, 2LL}) {
        const auto plan = PlanPayableInstalments(M(cents), QDate(2026, 3, 1), QDate(2026, 3, 1), three);
        EXPECT_TRUE(plan.refused()) << cents;
        EXPECT_EQ(plan.field, "ACP_VALUE");
    }
    // The three shares of 30.00 fall due on the day of entry. From the second on, each carries 10
    // %, which makes 33.00, and is paid at once.
    three.interestPercent = Money::fromInt(10);
    const auto plan = PlanPayableInstalments(M(9000), QDate(2026, 3, 1), QDate(2026, 3, 1), three);
    ASSERT_EQ(plan.value.size(), 3);
    EXPECT_FALSE(plan.value[0].paid) << "the entered payable is the user's to settle";
    EXPECT_TRUE(plan.value[1].paid);
    EXPECT_EQ(plan.value[1].value, M(3300)) << "paid at its own value, interest included";
}

class PayableGeneration : public FinanceShop
{
};

TEST_F(PayableGeneration, ASavedPayableIsSplitBesideItselfOnce)
{
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA', 'A', CURRENT_DATE)");
    exec("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, ACP_VALUE, "
         "ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, USU_ID, ACP_STATUS, ACP_NUMBERPARC, ACP_NUMBERTIT) "
         "VALUES (500, 1, CURRENT_DATE, 1, CURRENT_DATE, CURRENT_DATE + 30, 100, 0, 0, :PAY, 1, 'O', 1, '500')",
         {{"PAY", int(kThree)}});
    ASSERT_TRUE(finance::GenerateInstallments(db, 500).ok());
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 3);
    // The sum stays at 100 only because the saved row itself was cut from 100.00 to 33.33.
    EXPECT_EQ(money("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE"), Money::fromInt(100));
    EXPECT_EQ(money("SELECT ACP_VALUE FROM ACCOUNTPAYABLE WHERE ACP_NUMBERPARC = 3"), M(3334));
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_NUMBERTIT = '500' AND ACP_DATEPAYMENT IS NULL"), 3);
    // The saved payable is due in 30 days and counts as number 1, so number 3 comes two steps of
    // 30 days later: 30 + 60 = 90.
    EXPECT_EQ(value("SELECT ACP_DATEVENCTO - CURRENT_DATE FROM ACCOUNTPAYABLE WHERE ACP_NUMBERPARC = 3").toInt(), 90);
}

} // namespace
