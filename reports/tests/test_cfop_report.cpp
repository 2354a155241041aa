// The sales by CFOP report printed to PDF over invoices and counter sales put in by
// SQL: the groups of each kind of document in order, their totals and the revenue of
// the period against sums taken table by table, and when the revenue line prints.

#include "reports/tests/ReportRun.h"
#include "reports/tests/ReportShop.h"

#include "platform/dataset/DataField.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/CfopReport.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

using namespace reportstest;

namespace {

class CfopReportTest : public ReportTest<CfopReport>
{
protected:
    // The filter is put in only for a nonzero cfop, so 0 means every code. The report object
    // outlives the call, which lets a test look at its data sets after printing.
    Printed print(const QDate& start = kMarchStart, const QDate& end = kMarchEnd, int cfop = 0, int company = kCompany)
    {
        ReportFilterValues f = Period(start, end, company);
        if (cfop)
            f.codes.insert(ReportLookups::Cfop().name, QString::number(cfop));
        return printWith(f);
    }
    // Amounts computed in a test are written by the reports' own formatter, so those comparisons
    // check the sums. The lines typed out in full, such as "190,10 24,12", are what check the
    // format.
    static QString text(Money m) { return ReportMoneyText(m); }

    void seedMarch()
    {
        // The amounts 999 and 99 belong to rows that must not count, so a wrongly included one
        // shows up at once. What remains is 100,10 + 50,00 + 20,00 from invoices 501 and 504, and
        // 12,34 + 7,66 from counter sale 601.
        invoice({.id = 501, .date = March(2), .total = "150.10"});
        invoiceItem(501, kRice, kCfop5102, kRule5102, "7", "14.30", "100.10", "18.02");
        invoiceItem(501, kBeans, kCfop5405, 0, "10", "5", "50.00"); // no fiscal rule: not revenue
        // The open invoice is the one that separates the two figures: its 30,00 is missing from
        // the listed groups but belongs to the revenue.
        invoice({.id = 502, .date = March(3), .status = "O", .total = "30"});
        invoiceItem(502, kRice, kCfop5102, kRule5102, "1", "30", "30.00", "5.40");
        invoice({.id = 503, .date = March(3), .status = "C", .total = "999"});
        invoiceItem(503, kRice, kCfop5102, kRule5102, "1", "999", "999", "9");
        invoice({.id = 504, .date = March(4), .status = "Z", .total = "20"});
        invoiceItem(504, kSoap, kCfop5949, kRule5949, "4", "5", "20.00", "2.50");
        // 2024 is a leap year, so this is the day right before the period and tests its lower
        // edge.
        invoice({.id = 505, .date = QDate(2024, 2, 29), .total = "999"});
        invoiceItem(505, kRice, kCfop5102, kRule5102, "1", "999", "999", "9");

        counterSale(601, March(5), "4");
        counterItem(601, kRice, "12.34", "2.22");
        counterItem(601, kBeans, "7.66", "1.38"); // the company's own counter rule: 5102
        counterItem(601, kSoap, "5.00", "0.90");  // no counter rule: left out
        counterItem(601, kRice, "99.00", "9", "S");
        // Here the sale itself is cancelled and its item call passes no cancel flag, so a report
        // that looked only at the items would count these 99,00.
        counterSale(602, March(5), "1", 0, "S");
        counterItem(602, kRice, "99.00", "9");
        // Beans are sold again at the other company, whose counter rule gives them 5405 instead of
        // 5102. The sale and its item both name kTerminal2 and have to agree on it.
        counterSale(603, March(6), "1", 0, "N", kAna, kTerminal2, kOperatorMaria, kOtherCompany);
        counterItem(603, kBeans, "4.00", "0.72", "N", kTerminal2);
    }

};

// Expected amounts are summed straight from the tables, apart from the report's own query. The
// literal lines after them guard against both sides being wrong in the same way.
TEST_F(CfopReportTest, totalsPerKindAndCodeAndTheRevenueMatchTheTables)
{
    seedMarch();
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));

    // Each item is cast to two decimals before it is summed, so the rounding noise of the float
    // columns cannot build up in the expected total. The condition is spliced into the SQL text as
    // it is.
    const auto items = [this](const char* where) {
        return money(QStringLiteral("SELECT SUM(CAST(IDS_VALUETOT AS NUMERIC(15, 2))) FROM ITEMDRIVESALE WHERE %1").arg(QLatin1String(where)));
    };
    const auto itemsIcms = [this](const char* where) {
        return money(QStringLiteral("SELECT SUM(CAST(IDS_VALUEICMS AS NUMERIC(15, 2))) FROM ITEMDRIVESALE WHERE %1").arg(QLatin1String(where)));
    };
    // Cancelled items are shut out here, so the conditions passed in name just the sale and its
    // products. The cancelled 99,00 line of sale 601 is kept out this way.
    const auto counter = [this](const char* where) {
        return money(QStringLiteral("SELECT SUM(IPS_VALUETOT) FROM ITEMPOINTSALE WHERE IPS_CANCEL = 'N' AND %1").arg(QLatin1String(where)));
    };
    const auto counterIcms = [this](const char* where) {
        return money(QStringLiteral("SELECT SUM(CAST(IPS_VALUEICMS AS NUMERIC(15, 2))) FROM ITEMPOINTSALE WHERE IPS_CANCEL = 'N' AND %1")
                         .arg(QLatin1String(where)));
    };
    // Invoices 501 ('P') and 504 ('Z'); the open, cancelled and February ones are out.
    const Money nfe5102 = items("DVS_ID IN (501, 504) AND CFO_ID = 1");
    const Money nfe5405 = items("DVS_ID IN (501, 504) AND CFO_ID = 2");
    const Money nfe5949 = items("DVS_ID IN (501, 504) AND CFO_ID = 3");
    const Money nfeIcms = itemsIcms("DVS_ID IN (501, 504)");
    // The counter's rice and beans of sale 601, both under 5102 for the first company.
    const Money cupom5102 = counter("POS_ID = 601 AND PRD_ID IN (1, 2)");
    const Money cupomIcms = counterIcms("POS_ID = 601 AND PRD_ID IN (1, 2)");
    // The revenue: items with a fiscal rule of invoices not cancelled (the open one
    // too), and the counter, over the sales codes.
    const Money revenue = items("DVS_ID IN (501, 502) AND IFG_ID IS NOT NULL AND CFO_ID = 1") + cupom5102;

    // The counter group comes before the invoices. With the seeded rows its line reads 5102 20,00
    // 3,60, and the invoice group ends with 170,10 and 20,52.
    EXPECT_TRUE(p.text.inOrder({"Saída por Operação Fiscal",
                                "CUPOM FISCAL",
                                QStringLiteral("5102 %1 %2").arg(text(cupom5102), text(cupomIcms)),
                                QStringLiteral("%1 %2").arg(text(cupom5102), text(cupomIcms)),
                                "NF-E",
                                QStringLiteral("5102 %1").arg(text(nfe5102)),
                                QStringLiteral("5405 %1").arg(text(nfe5405)),
                                QStringLiteral("5949 %1").arg(text(nfe5949)),
                                QStringLiteral("%1 %2").arg(text(nfe5102 + nfe5405 + nfe5949), text(nfeIcms)),
                                QStringLiteral("Total Geral Saídas %1 %2")
                                    .arg(text(nfe5102 + nfe5405 + nfe5949 + cupom5102), text(nfeIcms + cupomIcms)),
                                QStringLiteral("Receita vendas do período %1").arg(text(revenue))}))
        << all.toStdString();
    // 190,10 is 170,10 of invoices plus 20,00 of the counter; 24,12 is 20,52 plus 3,60.
    EXPECT_EQ(LinesWith(p, "Total Geral Saídas"), QStringList{"Total Geral Saídas 190,10 24,12"});
    // 150,10 is 100,10 of invoice 501, 30,00 of the open invoice 502 and 20,00 of the counter. The
    // 50,00 without a fiscal rule and the 20,00 under 5949 stay out.
    EXPECT_EQ(LinesWith(p, "Receita"), QStringList{"Receita vendas do período 150,10"});
    EXPECT_EQ(LinesWith(p, "CUPOM FISCAL").size(), 1) << "each kind in one group";
    EXPECT_EQ(LinesWith(p, "NF-E").size(), 1);
    EXPECT_FALSE(all.contains(QStringLiteral("999")));
    // Exact amounts, not the items' floats.
    report->cdsAux->First();
    // FieldByName reads the current row, so the cursor is put on the first one before the value
    // types are checked.
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("VALOR_TOTAL"))->value().userType(), qMetaTypeId<Money>());
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("VALUEICMS"))->value().userType(), qMetaTypeId<Money>());
}

TEST_F(CfopReportTest, theRevenueLinePrintsOnlyForARevenueOfTheSalesCodes)
{
    seedMarch();
    struct Case {
        const char* name;
        QDate start;
        QDate end;
        int cfop;
        int company;
        QStringList summary; // the lines from "Total Geral Saídas" on
    };
    // With the 5102 filter the total is 100,10 + 20,00 and the tax 18,02 + 3,60. On 4 March only
    // invoice 504 counts, and its code 5949 is no sales code, so no revenue line is expected
    // there.
    const Case cases[] = {
        {"filteredByCfop", kMarchStart, kMarchEnd, kCfop5102, kCompany, {"Total Geral Saídas 120,10 21,62"}},
        {"onlyCodesOutsideTheList", March(4), March(4), 0, kCompany, {"Total Geral Saídas 20,00 2,50"}},
        {"theOtherCompanysCounterRule", kMarchStart, kMarchEnd, 0, kOtherCompany,
         {"Total Geral Saídas 4,00 0,72", "Receita vendas do período 4,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = print(c.start, c.end, c.cfop, c.company);
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        const QStringList lines = p.text.allLines();
        // The comparison runs from the grand total to the last line of the text, so a revenue line
        // that should not be there fails the case just as a missing one does.
        const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("^Total Geral Saídas.*")));
        ASSERT_GE(at, 0) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.mid(at), c.summary);
    }
    // The other company's counter sale took its own rule's code.
    EXPECT_EQ(LinesWith(print(kMarchStart, kMarchEnd, 0, kOtherCompany), "5405"), QStringList{"5405 4,00 0,72"});
}

// The prints share one report, so their order matters. The revenue data set must be seen closed
// before a print opens it, and the filtered print must close what the print before it left open.
TEST_F(CfopReportTest, aPeriodWithoutItemsFindsNothingAndTheWindowsShowClosesBothDataSets)
{
    seedMarch();
    const Printed p = print(QDate(2024, 4, 1), QDate(2024, 4, 30));
    EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
    EXPECT_FALSE(p.shown());
    EXPECT_FALSE(report->cdsTotalizador->Active()) << "the revenue is asked only after rows came";

    ASSERT_TRUE(print().outcome.ok());
    EXPECT_TRUE(report->cdsTotalizador->Active());
    // Code 5949 has a row in March, from invoice 504, so the print succeeds and the closed revenue
    // is due to the filter, not to an empty period.
    ASSERT_TRUE(print(kMarchStart, kMarchEnd, kCfop5949).outcome.ok());
    EXPECT_FALSE(report->cdsTotalizador->Active()) << "a CFOP filter leaves the revenue closed";
    report->CloseDataSets();
    EXPECT_FALSE(report->cdsAux->Active());
}

TEST(RevenueCfops, areTheEightyThreeSalesCodesInTheirOrder)
{
    const QStringList& codes = RevenueCfops();
    // The checks cover the count, the first code, the last three at positions 80 to 82 and the
    // absence of duplicates. The codes in between are not compared one by one.
    ASSERT_EQ(codes.size(), 83);
    EXPECT_EQ(codes.first(), "5101");
    EXPECT_EQ(codes.mid(80), (QStringList{"5404", "6404", "6107"}));
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 83) << "no code twice";
    // The case with only invoice 504 expects no revenue line, and that depends on this code
    // staying off the list.
    EXPECT_FALSE(codes.contains(QStringLiteral("5949")));
}

} // namespace
