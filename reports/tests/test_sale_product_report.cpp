// The sales and profit by product report over sales orders put in by SQL: what the
// procedure is given, the order discounts brought up to date before it reads them,
// the eight sort choices, the computed margin and markup of the lines and of the
// summary (from the exact totals), and the spreadsheet copy.

#include "reports/tests/ReportRun.h"
#include "reports/tests/StockShop.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/OrderDiscounts.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleProductReport.h"

using namespace reportstest;

namespace {

class SaleProductTest : public ReportTest<SaleProductReport, StockShop>
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        qputenv("TIVRA_WORKDIR", QFile::encodeName(TestEnv::newDir(QStringLiteral("work"))));
        parameter("UPDATEDISCOUNT", "0");
    }
    void TearDown() override
    {
        SetOrderDiscountUpdate(nullptr);
        qunsetenv("TIVRA_WORKDIR");
        ReportTest::TearDown();
    }

    // March's orders: rice 3 x 10 and 2 x 10 less 2 of discount, costing 6; beans
    // 4 x 8,50 without a price row (cost 1); soap 1 x 12 at a cost of 0. Another
    // company's order and February's are left out.
    void seedOrders()
    {
        order({.id = 701, .date = March(5)});
        orderItem(701, kRice, "3", "10", "30");
        orderItem(701, kBeans, "4", "8.5", "34");
        order({.id = 702, .date = March(6)});
        orderItem(702, kRice, "2", "10", "18");
        orderItem(702, kSoap, "1", "12", "12");
        order({.id = 703, .date = March(7), .company = kOtherCompany});
        orderItem(703, kRice, "9", "10", "90");
        order({.id = 704, .date = QDate(2024, 2, 20)});
        orderItem(704, kRice, "9", "10", "90");
        price({.product = kRice, .date = March(1), .cost = "6", .merchandise = "6", .replacement = "6"});
        price({.product = kSoap, .date = March(1), .cost = "0", .merchandise = "0", .replacement = "0"});
    }
    Printed print(int order = 0, std::initializer_list<std::pair<QString, const char*>> codes = {}, bool excel = false)
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        f.settings.insert(kSaleProductOrder, order);
        if (excel)
            f.settings.insert(kExcelSetting, true);
        for (const auto& [field, code] : codes)
            f.codes.insert(field, QString::fromLatin1(code));
        return printWith(f);
    }
    QList<int> products() const
    {
        QList<int> ids;
        for (int r = 0; r < report->cdsAux->VisibleRowCount(); ++r)
            ids << report->cdsAux->ValueAt(r, report->cdsAux->FieldByName(QStringLiteral("PRD_ID"))->index()).toInt();
        return ids;
    }
};

TEST_F(SaleProductTest, linesTotalsMarginsAndMarkupsAsPrinted)
{
    seedOrders();
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    EXPECT_TRUE(p.text.inOrder({"Saída por Produto(s)", "Período: 01/03/2024 à 31/03/2024",
                                "Código Descrição Qtde Total Custo M. Custo Total venda M. Venda Lucro Margem Markup",
                                "7891000100103 ARROZ TIPO 1 5KG 5,00 30,00 6,00 48,00 9,60 18,00 60,00 1,60",
                                "7891000200209 FEIJAO CARIOCA 1KG 4,00 4,00 1,00 34,00 8,50 30,00 750,00 8,50",
                                // No cost: no margin, and the sales value as the markup.
                                "3 SABAO EM PO 1KG 1,00 0,00 0,00 12,00 12,00 12,00 0 12,00",
                                "Total 10,00 34,00 94,00 60,00 176,47 2,76"}))
        << p.text.allLines().join('\n').toStdString();
    // The sold side of the totals, taken straight from March's items of the company.
    const QString items = QStringLiteral("FROM ITEMORDERSALE IOS INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = IOS.ODS_ID "
                                         "WHERE ODS.COP_ID = 1 AND ODS.ODS_DATE BETWEEN '2024-03-01' AND '2024-03-31'");
    EXPECT_EQ(ReportMoneyText(money(QStringLiteral("SELECT SUM(IOS.IOS_QUANTIDY) ") + items)), "10,00");
    EXPECT_EQ(ReportMoneyText(money(QStringLiteral("SELECT SUM(IOS.IOS_VALUETOT) ") + items)), "94,00");
}

TEST_F(SaleProductTest, theProcedureGetsZeroForEachEmptyFilterAndTheCodesTyped)
{
    seedOrders();
    struct Case {
        const char* name;
        std::initializer_list<std::pair<QString, const char*>> codes;
        int product, section, group, subGroup;
        QList<int> products;
    };
    const Case cases[] = {
        {"noFilter", {}, 0, 0, 0, 0, {kRice, kBeans, kSoap}},
        {"product", {{ReportLookups::Product().name, "2"}}, 2, 0, 0, 0, {kBeans}},
        {"section", {{ReportLookups::Section().name, "2"}}, 0, 2, 0, 0, {kSoap}},
        {"groupOfAnySection", {{ReportLookups::Group().name, "1"}}, 0, 0, 1, 0, {kRice, kBeans}},
        {"subGroup", {{ReportLookups::SubGroup().name, "4"}}, 0, 0, 0, 4, {kSoap}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(print(0, c.codes).outcome.ok());
        const ClientDataSet& cds = *report->cdsAux;
        EXPECT_EQ(cds.Param(QStringLiteral("P_PRD_ID")).toInt(), c.product);
        EXPECT_EQ(cds.Param(QStringLiteral("P_SSP_ID")).toInt(), c.section);
        EXPECT_EQ(cds.Param(QStringLiteral("P_GRP_ID")).toInt(), c.group);
        EXPECT_EQ(cds.Param(QStringLiteral("P_SBG_ID")).toInt(), c.subGroup);
        EXPECT_EQ(cds.Param(QStringLiteral("P_COP_ID")).toInt(), int(kCompany));
        EXPECT_EQ(cds.Param(QStringLiteral("P_SYS_DATE")).toDate(), kMarchStart);
        EXPECT_EQ(cds.Param(QStringLiteral("P_SYS_DATE1")).toDate(), kMarchEnd);
        EXPECT_EQ(products(), c.products);
    }
    const Printed letters = print(0, {{ReportLookups::Product().name, "2x"}});
    EXPECT_EQ(letters.outcome.message, kNoRowsInPeriod);
}

TEST_F(SaleProductTest, eachSortChoiceOrdersTheRowsByItsColumn)
{
    seedOrders();
    struct Case {
        const char* caption;
        QList<int> products;
    };
    const Case cases[] = {
        {"Descrição", {kRice, kBeans, kSoap}},   {"Quantidade", {kSoap, kBeans, kRice}},
        {"Valor Total", {kSoap, kBeans, kRice}}, {"Media Venda", {kBeans, kRice, kSoap}},
        {"Total Custo", {kSoap, kBeans, kRice}}, {"Media Custo", {kSoap, kBeans, kRice}},
        {"Margem", {}},                          {"Lucro Real", {kSoap, kRice, kBeans}},
    };
    ASSERT_EQ(SaleProductOrders().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].caption);
        EXPECT_EQ(SaleProductOrders()[i].first, QString::fromUtf8(cases[i].caption));
        ASSERT_TRUE(print(i).outcome.ok());
        EXPECT_EQ(report->cdsAux->IndexName(), SaleProductOrders()[i].second) << "an index named after its column";
        if (!cases[i].products.isEmpty()) {
            EXPECT_EQ(products(), cases[i].products);
        }
    }
}

TEST(SaleProductColumns, marginsAndMarkupsOfLinesAndOfTheExactTotals)
{
    const auto m = [](const char* v) { return *Money::parse(QString::fromLatin1(v)); };
    struct Case {
        const char* name;
        const char* sale;
        const char* cost;
        const char* lineMargin;
        const char* lineMarkup;
        const char* summaryMargin;
        const char* summaryMarkup;
    };
    const Case cases[] = {
        {"profit", "48", "30", "60,00", "1,60", "60,00", "1,60"},
        {"noCost", "12", "0", "0", "12,00", "1.100,00", "12,00"},
        {"nothing", "0", "0", "0", "1,00", "0,00", "1,00"},
        {"noSales", "0", "5", "-100,00", "0,20", "-80,00", "0,20"},
        // Totals rounded to whole numbers would give -9,09 and 0,91.
        {"centsCount", "10.40", "10.60", "-1,89", "0,98", "-1,89", "0,98"},
        {"largeMarkupHasNoThousandsSeparator", "20000", "10", "199.900,00", "2.000,00", "199.900,00", "2000,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineMargin(m(c.sale), m(c.cost)), QString::fromUtf8(c.lineMargin));
        EXPECT_EQ(LineMarkup(m(c.sale), m(c.cost)), QString::fromUtf8(c.lineMarkup));
        EXPECT_EQ(SummaryMargin(m(c.sale), m(c.cost)), QString::fromUtf8(c.summaryMargin));
        EXPECT_EQ(SummaryMarkup(m(c.sale), m(c.cost)), QString::fromUtf8(c.summaryMarkup));
    }
}

TEST_F(SaleProductTest, theOrderDiscountsAreBroughtUpToDateForTheCompanyBeforeTheProcedureReads)
{
    seedOrders();
    QStringList companies;
    SetOrderDiscountUpdate([&](DbConnection& c, const QString& company) {
        companies << company;
        // What the update does to an order whose title got a discount: the items'.
        c.execute(QStringLiteral("UPDATE ITEMORDERSALE SET IOS_VALUETOT = 27 WHERE ODS_ID = 701 AND PRD_ID = 1"));
        return Outcome::Success();
    });
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_EQ(companies, QStringList{"1"});
    EXPECT_TRUE(p.notices.isEmpty());
    EXPECT_EQ(LinesWith(p, "ARROZ TIPO 1 5KG 5,00 30,00 6,00 45,00").size(), 1) << p.text.allLines().join('\n').toStdString();

    // A failed check never gets that far.
    ReportFilterValues f = Period(kMarchStart, {});
    EXPECT_EQ(printWith(f).outcome.kind, Outcome::Refused);
    EXPECT_EQ(companies.size(), 1);
}

TEST_F(SaleProductTest, withoutTheUpdateTheUserIsWarnedUnlessItIsSwitchedOff)
{
    seedOrders();
    Printed p = print();
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_TRUE(p.notices.isEmpty()) << "UPDATEDISCOUNT 0: nothing to do";

    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '30' WHERE SP_CODE = 'UPDATEDISCOUNT'"));
    p = print();
    ASSERT_TRUE(p.outcome.ok()) << "the report goes on";
    ASSERT_EQ(p.notices.size(), 1);
    EXPECT_TRUE(p.notices.first().warns);
    EXPECT_EQ(p.notices.first().message, kOrderDiscountsNotUpdated);
    EXPECT_TRUE(p.shown());
}

TEST_F(SaleProductTest, excelCopiesTheProceduresColumnsInTheChosenOrder)
{
    seedOrders();
    const Printed p = print(7, {}, true); // "Lucro Real"
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    EXPECT_FALSE(p.shown());
    ASSERT_EQ(p.opened.size(), 1);
    SheetReader sheet(p.opened.first());
    std::vector<QStringList> rows;
    SheetRow row;
    while (sheet.next(row)) {
        QStringList cells;
        for (const SheetCell& c : row.cells)
            cells << c.text;
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"CODIGO", "DESCRICAO", "QTDE", "VLRTOT", "MEDIAVENDA", "TOTCUSTO", "MEDIACUSTO", "MARGEN",
                                    "LUCROREAL", "EMPRESA", "PRD_ID", "SSP_ID", "SSP_DESCRIPTION", "GRP_ID", "GRP_DESCRIPTION",
                                    "SBG_ID", "SBG_DESCRIPTION"}));
    EXPECT_EQ(rows[1], (QStringList{"3", "SABAO EM PO 1KG", "1", "12", "12", "0", "0", "0", "12", "1", "3", "2", "LIMPEZA", "3",
                                    "SABOES", "4", "EM PO"}));
    EXPECT_EQ(rows[2].value(10), "1");
    EXPECT_EQ(rows[3].value(10), "2");
}

} // namespace
