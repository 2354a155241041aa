// The cash closing report printed to PDF over cash rows put in by SQL: each day's
// receipts by payment form, withdrawals and supplies in that order with the day's
// total, the period's summary with all its withdrawals and supplies, the totals
// against sums taken by SQL, the chosen company's logo and a header without date
// or page.

#include "reports/tests/ReportRun.h"
#include "reports/tests/SupplierShop.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/dataset/DisplayFormat.h"
#include "reports/ClosingCashReport.h"
#include "reports/ReportFrame.h"

using namespace reportstest;

namespace {

class ClosingCashReportTest : public ReportTest<ClosingCashReport, SupplierShop>
{
protected:
    void seed()
    {
        // The 4th gives 100,00 + 50,50 - 30,00 + 20,00 = 140,50 and the 5th gives 40,00 - 10,00 =
        // 30,00. Two card receipts on one day must be joined into a single 50,50. The 999 rows lie
        // outside the period or are of a type that does not count.
        cashReceipt(March(4), kCash, "100.00");
        cashReceipt(March(4), kCard, "30.25");
        cashReceipt(March(4), kCard, "20.25");
        cashRow(March(4), "D", "-30.00");
        cashRow(March(4), "C", "20.00");
        cashRow(March(4), "O", "999.00"); // a customer's credit: no receipt of the day
        cashReceipt(March(5), kCash, "40.00");
        cashRow(March(5), "D", "-10.00");
        cashReceipt(QDate(2024, 2, 28), kCash, "999.00");
        cashRow(QDate(2024, 4, 1), "D", "-999.00");
    }
    // Both ends of BETWEEN are included. The type is not restricted here, so the condition passed
    // in must itself leave out the 'O' credit row.
    Money sum(const char* where)
    {
        return money(QStringLiteral("SELECT SUM(CLC_VALUE) FROM CLOSINGCASH WHERE CLC_SYSDATE BETWEEN '2024-03-01' AND "
                                    "'2024-03-31' AND %1")
                         .arg(QLatin1String(where)));
    }
    static QString text(Money m) { return ReportMoneyText(m); }
};

TEST_F(ClosingCashReportTest, eachDayListsItsReceiptsWithdrawalsAndSuppliesThenThePeriodsSummary)
{
    seed();
    const Printed p = printWith(Period(kMarchStart, kMarchEnd));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));

    // Only cashReceipt sets ACR_ID, so this picks the receipts and passes over the credit, which
    // was put in by cashRow.
    const Money receipts = sum("ACR_ID IS NOT NULL");
    const Money withdrawals = sum("CLC_TYPE = 'D'");
    const Money supplies = sum("CLC_TYPE = 'C'");
    // The payment forms are typed in as 1 and 3 in these two queries. The ASSERT that cash and
    // card add up to the receipts stops the test if those keys do not cover every receipt.
    const Money cash = sum("ACR_ID IN (SELECT ACR_ID FROM ACCOUNTRECEIVABLE WHERE PAY_ID = 1)");
    const Money card = sum("ACR_ID IN (SELECT ACR_ID FROM ACCOUNTRECEIVABLE WHERE PAY_ID = 3)");
    ASSERT_EQ(cash + card, receipts);
    // CARTAO is expected ahead of DINHEIRO although the cash receipt was put in first, so the
    // lines do not follow the order of insertion.
    EXPECT_TRUE(p.text.inOrder({"Fechamento de Caixa(s)",
                                "Período: 01/03/2024 à 31/03/2024",
                                "Data 04/03/2024",
                                "Valor",
                                "CARTAO 50,50",
                                "DINHEIRO 100,00",
                                "SANGRIA -30,00",
                                "REFORCO 20,00",
                                "Total 04/03/2024 140,50",
                                "Data 05/03/2024",
                                "DINHEIRO 40,00",
                                "SANGRIA -10,00",
                                "Total 05/03/2024 30,00",
                                "Resumo Valor",
                                "CARTAO " + text(card),
                                "DINHEIRO " + text(cash),
                                "SANGRIA " + text(withdrawals),
                                "REFORCO " + text(supplies),
                                "Total Resumo " + text(receipts + withdrawals + supplies)}))
        << all.toStdString();
    // The summary's withdrawals are the whole period's, apart from its supplies.
    EXPECT_EQ(LinesWith(p, "SANGRIA"), (QStringList{"SANGRIA -30,00", "SANGRIA -10,00", "SANGRIA -40,00"}));
    // 170,50 is the sum of the two day totals, 140,50 and 30,00.
    EXPECT_EQ(LinesWith(p, "Total Resumo"), QStringList{"Total Resumo 170,50"});
    EXPECT_FALSE(all.contains(QStringLiteral("999")));
    EXPECT_FALSE(all.contains(QStringLiteral("Página")));
    // The seeded rows and the period are in 2024, so today's date could get into the text only as
    // a print date.
    EXPECT_FALSE(all.contains(DisplayFormat::DateText(QDate::currentDate())));
}

// Nothing in the period has type 'D' or 'C', and an SQL sum over no rows is NULL. The summary must
// still print both captions with 0,00.
TEST_F(ClosingCashReportTest, aPeriodWithoutWithdrawalsOrSuppliesShowsThemAsZero)
{
    cashReceipt(March(4), kCash, "12.00");
    const Printed p = printWith(Period(kMarchStart, kMarchEnd));
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_TRUE(p.text.inOrder({"Data 04/03/2024", "DINHEIRO 12,00", "Total 04/03/2024 12,00", "Resumo", "DINHEIRO 12,00",
                                "SANGRIA 0,00", "REFORCO 0,00", "Total Resumo 12,00"}))
        << p.text.allLines().join('\n').toStdString();
}

// CLOSINGCASH rows are put in without a company and the receivables all carry company 1, yet the
// second company must list the same amounts. The choice of company affects only the logo.
TEST_F(ClosingCashReportTest, everyCompanyGetsTheSameRowsUnderItsOwnLogo)
{
    seed();
    const Printed first = printWith(Period(kMarchStart, kMarchEnd, kCompany));
    const Printed other = printWith(Period(kMarchStart, kMarchEnd, kOtherCompany));
    ASSERT_TRUE(first.outcome.ok());
    ASSERT_TRUE(other.outcome.ok());
    EXPECT_EQ(first.text.allLines(), other.text.allLines());
    EXPECT_EQ(ListPdfImages(first.pdf).size(), 1u);
    EXPECT_TRUE(ListPdfImages(other.pdf).empty()) << "the second company's logo is no picture: none is shown";
    // Prints use this companies data set in common, so a filter left on it would hide companies
    // from the next user of the rows.
    EXPECT_FALSE(companies->rows.Filtered());
}

// The latest seeded row is of 1 April, so May is empty. The fixture is new for this test, which
// means no earlier print can have opened the summary.
TEST_F(ClosingCashReportTest, aPeriodWithoutCashRowsSaysSo)
{
    seed();
    const Printed p = printWith(Period(QDate(2024, 5, 1), QDate(2024, 5, 31)));
    EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
    EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
    EXPECT_FALSE(p.shown());
    EXPECT_FALSE(report->cdsResumo->Active()) << "the summary opens only for a period with rows";
}

} // namespace
