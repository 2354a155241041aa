// The inventory valuation report over a ledger of purchases, orders, invoices, counter
// sales and adjustments of two companies put in by SQL: which products each mode
// lists, their stock, prices and values, the group and grand totals against sums taken
// by SQL over the same ledger, both layouts, the description with the supplier's
// reference, the stock seen by the fiscal documents as a worked example, and the
// spreadsheet copy read back cell by cell.

#include "reports/tests/ReportRun.h"
#include "reports/tests/StockShop.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ReadOnlyFolder.h"
#include "reports/InventoryReport.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

#include <QDir>

using namespace reportstest;

namespace {

// The day itself belongs to the stock in both directions: the ledger is read up to and including
// it, or from it onwards in the other mode.
const QDate kInventoryDate = kMarchEnd;

class InventoryTest : public ReportTest<InventoryReport, StockShop>
{
protected:
    // The base fixture is set up first, and then a new folder is named through the environment as
    // the place for exported files. encodeName turns the path into the bytes the file system uses.
    void SetUp() override
    {
        ReportTest::SetUp();
        work = TestEnv::newDir(QStringLiteral("work"));
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so it is removed before the base fixture goes
        // down. Otherwise later tests in the same program would still see this test's folder.
        qunsetenv("TIVRA_WORKDIR");
        ReportTest::TearDown();
    }

    ReportFilterValues filters(int company = kCompany) const
    {
        // The braces give an invalid end date, since this report asks for one date only.
        ReportFilterValues f = Period(kInventoryDate, {}, company);
        return f;
    }
    // The codes the report's dataset holds, in its order.
    QList<int> listed() const
    {
        QList<int> codes;
        // A closed data set gives an empty list, so callers can compare the result without asking
        // first whether the report opened it.
        if (!report->cdsAux->Active())
            return codes;
        for (int r = 0; r < report->cdsAux->VisibleRowCount(); ++r)
            codes << report->cdsAux->ValueAt(r, report->cdsAux->FieldByName(QStringLiteral("CODIGO"))->index()).toInt();
        return codes;
    }
    // Looks the row up by product code and reads it by number, without moving the cursor. A
    // product that is not listed records a failure and gives zero, so a comparison with zero
    // cannot hide its absence.
    Money cell(int product, const char* column) const
    {
        ClientDataSet& cds = *report->cdsAux;
        const int code = cds.FieldByName(QStringLiteral("CODIGO"))->index();
        const int col = cds.FieldByName(QString::fromLatin1(column))->index();
        for (int r = 0; r < cds.VisibleRowCount(); ++r)
            if (cds.ValueAt(r, code).toInt() == product)
                return ReportAmount(cds.ValueAt(r, col));
        ADD_FAILURE() << "product " << product << " not listed";
        return Money();
    }

    // The shop's March, two companies (see each row's comment for what it must give).
    void seedLedger()
    {
        // The documents go in before the stock rows that name them. Invoice 202 belongs to the
        // other company, and order 302 is dated after the inventory date, to serve the mode that
        // looks forward from it.
        purchaseInvoice(201, March(2));
        purchaseInvoice(202, March(3), kOtherCompany);
        purchaseOrder(301, March(4));
        purchaseOrder(302, QDate(2024, 4, 5));
        invoice({.id = 401, .date = March(10)});
        order({.id = 501, .date = March(11)});
        counterSale(601, March(12), "1");
        // Rice: 10 + 5 (the other company's) - 3 - 2 = 10 at the date; 4 on or after it;
        // the void row counts nowhere.
        stock({.product = kRice, .quantity = "10", .date = March(2), .purchaseInvoice = 201});
        stock({.product = kRice, .quantity = "5", .date = March(3), .purchaseInvoice = 202});
        stock({.product = kRice, .quantity = "-3", .date = March(10), .salesInvoice = 401});
        stock({.product = kRice, .quantity = "-2", .date = March(12), .counterSale = 601});
        // This is the one stock row dated after 31 March, so it alone makes up the 4 that the
        // on-or-after mode must show.
        stock({.product = kRice, .quantity = "4", .date = QDate(2024, 4, 5), .purchaseOrder = 302});
        stock({.product = kRice, .quantity = "-1", .date = March(10), .salesInvoice = 401, .status = "I"});
        // Beans only through the other company's invoice.
        stock({.product = kBeans, .quantity = "6", .date = March(3), .purchaseInvoice = 202});
        // Soap: -0,0005, neither positive nor below -0,001.
        stock({.product = kSoap, .quantity = "2.5", .date = March(4), .purchaseOrder = 301});
        // The remainder of -0,0005 lies between the two limits, so soap must be missing from the
        // normal list and from the negative one too.
        stock({.product = kSoap, .quantity = "-2.5005", .date = March(12), .counterSale = 601});
        // Coffee: -2.
        stock({.product = kCoffee, .quantity = "1", .date = March(2), .purchaseInvoice = 201});
        stock({.product = kCoffee, .quantity = "-3", .date = March(11), .salesOrder = 501});
        // Cheese, weighed: 1,735 kg, shown as 1,74.
        stock({.product = kCheese, .quantity = "1.235", .date = March(2), .purchaseInvoice = 201});
        // The third decimal is there on purpose: 1,735 prints as 1,74, which lets a test tell
        // whether values are worked out from the exact or from the rounded stock.
        stock({.product = kCheese, .quantity = "0.5", .date = March(4), .purchaseOrder = 301});
        // Never listed: a service, an inactive product, an inactive sub-group.
        stock({.product = kDelivery, .quantity = "5", .date = March(2), .purchaseInvoice = 201});
        stock({.product = kRetired, .quantity = "5", .date = March(2), .purchaseInvoice = 201});
        stock({.product = kOrphan, .quantity = "4", .date = March(2), .purchaseInvoice = 201});
        // No price row at all.
        stock({.product = kUnpriced, .quantity = "3", .date = March(2), .purchaseInvoice = 201});
        // Exactly nothing, though the floats stored for 0,3, 0,1 and 0,2 do not add up to it.
        stock({.product = kSponge, .quantity = "0.3", .date = March(2), .purchaseInvoice = 201});
        stock({.product = kSponge, .quantity = "-0.1", .date = March(12), .counterSale = 601});
        stock({.product = kSponge, .quantity = "-0.2", .date = March(10), .salesInvoice = 401});

        // Rice's costs: 10,00 is the latest value (its row of the 15th), before a void
        // row and one of the stock-adjustment supplier.
        price({.product = kRice, .date = QDate(2024, 2, 1), .cost = "10", .merchandise = "9", .replacement = "11"});
        price({.product = kRice, .date = March(1), .cost = "12.5", .merchandise = "11", .replacement = "13"});
        price({.product = kRice, .date = March(15), .cost = "10", .merchandise = "9.5", .replacement = "11.5"});
        // This row and the next are later than the 15th, so either would win if status or supplier
        // were not looked at. Their 99 and 88 would then show up as the price.
        price({.product = kRice, .date = March(20), .cost = "99", .merchandise = "99", .replacement = "99", .status = "I"});
        price({.product = kRice, .date = March(25), .cost = "88", .merchandise = "88", .replacement = "88", .supplier = kAdjustment});
        price({.product = kCheese, .date = March(1), .cost = "30", .merchandise = "28", .replacement = "32"});
        price({.product = kCoffee, .date = March(1), .cost = "7.1", .merchandise = "6.9", .replacement = "7.5"});
        price({.product = kBeans, .date = March(1), .cost = "4.25", .merchandise = "4", .replacement = "4.5"});
    }

    // Independently of the report: a product's stock at the date (its active rows, as
    // four-decimal values) and its latest cost, from plain queries.
    Money ledgerStock(int product, bool afterDate = false)
    {
        // Casting to four decimals before the sum keeps float noise out, so the sponge's 0,3 - 0,1
        // - 0,2 comes to exactly zero. Both comparisons include the date itself. Only the operator
        // is spliced in; product and date are bound.
        return money(QStringLiteral("SELECT SUM(CAST(PRS_QTDE AS NUMERIC(18, 4))) FROM PRODUCTXSTOCK WHERE PRD_ID = :P "
                                    "AND PRS_STATUS = 'A' AND SYS_DATE %1 :D").arg(afterDate ? ">=" : "<="),
                     {{QStringLiteral("P"), product}, {QStringLiteral("D"), kInventoryDate}});
    }
    Money latestCost(int product)
    {
        // The newest active row wins, whatever its price, and 999999 is the stock-adjustment
        // supplier. In SQL the <> test is not true for a row without a supplier either, so such a
        // row is passed over as well.
        return money(QStringLiteral("SELECT FIRST 1 PRP_PRICECUST FROM PRICEPRODUCT WHERE PRD_ID = :P AND PRP_STATUS = 'A' "
                                    "AND SUP_ID <> 999999 ORDER BY SYS_DATE DESC"),
                     {{QStringLiteral("P"), product}})
            .rounded(2);
    }
    Money salePrice(int product)
    {
        return money(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = :P"), {{QStringLiteral("P"), product}});
    }
    // The three amounts of a total line, in the order they are printed: quantity, purchase value,
    // sale value.
    struct Sums {
        Money stock, bought, sold;
    };
    Sums sums(const QList<int>& products)
    {
        Sums s;
        for (int p : products) {
            const Money stock = ledgerStock(p);
            // The quantity is rounded before it is added, as it is shown, but the values are taken
            // from the unrounded stock and rounded per product. For the cheese that gives 1,74 in
            // the quantity and 30 x 1,735 = 52,05 in the value, where 1,74 would have given 52,20.
            s.stock += stock.rounded(2);
            s.bought += latestCost(p).mul(stock).rounded(2);
            s.sold += salePrice(p).mul(stock).rounded(2);
        }
        return s;
    }
    static QString text(Money m) { return ReportMoneyText(m); }

    // Set in SetUp; the export tests look here for the files written, and for the absence of any.
    QString work;
};

// One ledger serves all the cases and each one prints again with its own settings. A case with an
// empty stocks list checks only which products are listed and in what order.
TEST_F(InventoryTest, eachSettingListsTheProductsItShouldWithTheirStock)
{
    seedLedger();
    struct Case {
        const char* name;
        int company;
        QVariantMap settings;
        int option;
        QList<int> products; // in the report's order
        std::initializer_list<std::pair<int, const char*>> stocks;
    };
    // In the first case beans are missing because only the other company's invoice touches them,
    // and soap, coffee and sponge because their stock is not positive. For the other company rice
    // shows 10 and not its own 5: the company decides what is listed, not which rows are added up.
    const Case cases[] = {
        // Rice and cheese in MERCEARIA/GRAOS/ARROZ, the unpriced beans in .../FEIJAO.
        {"currentPosition", kCompany, {}, 0, {kRice, kCheese, kUnpriced}, {{kRice, "10"}, {kCheese, "1.74"}, {kUnpriced, "3"}}},
        {"otherCompanyCountsEveryCompanysRows", kOtherCompany, {}, 0, {kRice, kBeans}, {{kRice, "10"}, {kBeans, "6"}}},
        {"negativeStockOnly", kCompany, {{kInventoryNegative, true}}, 0, {kCoffee}, {{kCoffee, "-2"}}},
        {"movementsOnOrAfterTheDate", kCompany, {{kInventoryAfterDate, true}}, 0, {kRice}, {{kRice, "4"}}},
        {"brandWithPercentTakenLiterally", kCompany, {{kInventoryBrand, QStringLiteral("100%")}}, 0, {kCheese}, {}},
        {"brandWithQuote", kCompany, {{kInventoryBrand, QStringLiteral("D'OURO")}, {kInventoryNegative, true}}, 0, {kCoffee}, {}},
        {"alphabetical", kCompany, {{kInventoryAlphabetical, true}}, 0, {kRice, kUnpriced, kCheese}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = filters(c.company);
        f.settings = c.settings;
        f.option = c.option;
        const Printed p = printWith(f);
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        EXPECT_TRUE(p.shown());
        EXPECT_EQ(listed(), c.products);
        for (const auto& [product, stock] : c.stocks)
            EXPECT_EQ(cell(product, "ESTOQUE"), amount(stock)) << product;
        // The busy signal must go on once and off once, also when the report succeeds.
        EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
    }
}

TEST_F(InventoryTest, codeFiltersNarrowTheListAndUnknownOnesFindNothing)
{
    seedLedger();
    struct Case {
        const char* name;
        std::initializer_list<std::pair<QString, const char*>> codes;
        QList<int> products; // empty: nothing found
    };
    // The service and the inactive product each have a stock of 5 in the ledger, so finding
    // nothing is due to what they are and not to missing stock. "5x" must find nothing; read as 5,
    // it would list the cheese.
    const Case cases[] = {
        {"group", {{ReportLookups::GroupOfSection().name, "1"}}, {kRice, kCheese, kUnpriced}},
        {"subGroup", {{ReportLookups::SubGroupOfGroup().name, "2"}}, {kUnpriced}},
        {"product", {{ReportLookups::Product().name, "5"}}, {kCheese}},
        {"sectionWithoutStock", {{ReportLookups::Section().name, "2"}}, {}},
        {"groupTypedWithoutItsSection", {{ReportLookups::GroupOfSection().name, "3"}}, {}},
        {"aService", {{ReportLookups::Product().name, "6"}}, {}},
        {"anInactiveProduct", {{ReportLookups::Product().name, "7"}}, {}},
        {"lettersInTheCode", {{ReportLookups::Product().name, "5x"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = filters();
        for (const auto& [field, code] : c.codes)
            f.codes.insert(field, QString::fromLatin1(code));
        const Printed p = printWith(f);
        // An empty product list stands for the not-found outcome, so such a case checks the
        // message and that no preview came up.
        if (c.products.isEmpty()) {
            EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
            EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
            EXPECT_FALSE(p.shown());
        } else {
            ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
            EXPECT_EQ(listed(), c.products);
        }
    }
}

TEST_F(InventoryTest, theGroupedLayoutsTotalsMatchTheLedger)
{
    seedLedger();
    const Printed p = printWith(filters());
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const Sums rices = sums({kRice, kCheese});
    const Sums beans = sums({kUnpriced});
    const Sums all = sums({kRice, kCheese, kUnpriced});
    // 10 + 1,74 + 3, with each product rounded before the sum.
    EXPECT_EQ(all.stock, amount("14.74"));
    // 100,00 for the rice, 52,05 for the cheese and nothing for the beans, which have no price
    // row.
    EXPECT_EQ(all.bought, amount("152.05")) << "the cheese valued at its 1,735 kg, not at the 1,74 shown";
    // Joins the caption and its three amounts with single spaces, the form in which the text of a
    // printed line is compared here.
    const auto total = [](const char* caption, const Sums& s) {
        return QString::fromUtf8(caption) + QLatin1Char(' ') + text(s.stock) + QLatin1Char(' ') + text(s.bought) + QLatin1Char(' ')
               + text(s.sold);
    };
    // The line of product 8 has a single 0,00 between its stock and its sale price: the purchase
    // total. The missing purchase price prints as a blank, and so do the minimum and maximum of
    // products that have none.
    EXPECT_TRUE(p.text.inOrder({"Inventário de Produtos", "Data Inventário: 31/03/2024",
                                "Sessão MERCEARIA Grupo GRAOS SubGrupo ARROZ",
                                "Código Descrição Emb Estoque Pr Compra Total Compra Pr Venda Total Venda Minimo Máximo",
                                "1 ARROZ TIPO 1 5KG UN 10,00 10,00 100,00 25,90 259,00 5,00 50,00",
                                "5 QUEIJO MINAS KG KG 1,74 30,00 52,05 40,00 69,40", total("Total Sessão", rices),
                                "Sessão MERCEARIA Grupo GRAOS SubGrupo FEIJAO", "8 FEIJAO PRETO 1KG UN 3,00 0,00 9,00 27,00",
                                total("Total Sessão", beans), total("Total", all)}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_EQ(LinesWith(p, "Período").size(), 0) << "one date, no period";
}

TEST_F(InventoryTest, thePriceKindPicksItsColumnsLatestValue)
{
    seedLedger();
    struct Case {
        const char* name;
        int kind;
        const char* price;
        const char* total;
    };
    // All three prices come from the one row of 15 March, and each total is the price times the
    // stock of 10. The February row would give 9 and 11 in the last two cases.
    const Case cases[] = {
        {"supplierCost", SupplierCost, "10", "100"},
        {"merchandiseCost", MerchandiseCost, "9.5", "95"},
        {"replacementCost", ReplacementCost, "11.5", "115"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = filters();
        f.settings.insert(kInventoryPrice, c.kind);
        ASSERT_TRUE(printWith(f).outcome.ok());
        EXPECT_EQ(cell(kRice, "PRECOCOMPRA"), amount(c.price));
        EXPECT_EQ(cell(kRice, "TOTALCOMPRA"), amount(c.total));
        EXPECT_EQ(cell(kUnpriced, "TOTALCOMPRA"), Money()) << "no price row: valued at nothing";
        EXPECT_TRUE(report->cdsAux->FieldByName(QStringLiteral("PRECOCOMPRA"))->isNull() || cell(kUnpriced, "PRECOCOMPRA").isZero());
    }
}

TEST_F(InventoryTest, theAlphabeticalListIgnoresCaseAndTheFiscalCodeOnlyChangesTheGroupedOne)
{
    seedLedger();
    // The seeded sponge rows cancel out to nothing, so this one piece is what brings the product
    // into the list.
    stock({.product = kSponge, .quantity = "1", .date = March(20), .purchaseInvoice = 201});
    ReportFilterValues f = filters();
    // Both settings are on, and the list must still show "1 ARROZ" and not "A1 ARROZ": the fiscal
    // code has no effect on the alphabetical layout.
    f.settings = {{kInventoryAlphabetical, true}, {kInventoryFiscalCode, true}};
    Printed p = printWith(f);
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_EQ(report->Name(), "ppRptOrdemAlfab");
    EXPECT_EQ(report->cdsAux->IndexName(), "DESCRICAO");
    // A comparison by character code would put the lower-case name after QUEIJO, since small
    // letters come after capitals.
    EXPECT_EQ(listed(), (QList<int>{kRice, kSponge, kUnpriced, kCheese})) << "esponja among the capitals";
    EXPECT_TRUE(p.text.inOrder({"Código Descrição Emb Estoque", "1 ARROZ TIPO 1 5KG", "10 esponja dupla face", "8 FEIJAO PRETO 1KG",
                                "5 QUEIJO MINAS KG", "Total"}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_TRUE(LinesWith(p, "Sessão").isEmpty()) << "no groups";

    // Only the fiscal code setting is left now, so the same report must go back to its grouped
    // layout and index and print A1 in place of 1.
    f.settings.remove(kInventoryAlphabetical);
    p = printWith(f);
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_EQ(report->Name(), "ppRptTemp");
    EXPECT_EQ(report->cdsAux->IndexName(), "DTD");
    EXPECT_EQ(LinesWith(p, "A1 ARROZ TIPO 1 5KG").size(), 1) << p.text.allLines().join('\n').toStdString();
}

TEST_F(InventoryTest, theSupplierReferenceJoinsTheDescriptionWhenTheCompanyShowsIt)
{
    seedLedger();
    // The inactive reference goes in first and two active ones follow. ARZ-01 is expected alone,
    // so neither the inactive row nor the second active one may reach the description.
    reference(kRice, "REF-ANTIGA", "I");
    reference(kRice, "ARZ-01");
    reference(kRice, "ARZ-02");
    struct Case {
        const char* name;
        const char* parameter; // nullptr: no row
        int company;
        const char* rice;
    };
    const Case cases[] = {
        {"shown", "1", kCompany, "ARROZ TIPO 1 5KG - ARZ-01"},
        {"off", "0", kCompany, "ARROZ TIPO 1 5KG"},
        {"absent", nullptr, kCompany, "ARROZ TIPO 1 5KG"},
        {"anotherCompanysParameter", "1", kOtherCompany, "ARROZ TIPO 1 5KG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters of the case before are removed, so "absent" runs without a row and a value
        // set for one company cannot leak into the next case.
        exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
        if (c.parameter)
            parameter("SHOWREFENCE", c.parameter, c.company);
        ASSERT_TRUE(printWith(filters()).outcome.ok());
        ClientDataSet& cds = *report->cdsAux;
        // Locate moves the cursor to the product, and FieldByName then reads from that row.
        // Without it the description would be that of whatever row was current.
        ASSERT_TRUE(cds.Locate(QStringLiteral("CODIGO"), int(kRice)));
        EXPECT_EQ(cds.FieldByName(QStringLiteral("DESCRICAO"))->asString(), QString::fromLatin1(c.rice));
        ASSERT_TRUE(cds.Locate(QStringLiteral("CODIGO"), int(kCheese)));
        EXPECT_EQ(cds.FieldByName(QStringLiteral("DESCRICAO"))->asString(), "QUEIJO MINAS KG") << "no reference: plain";
    }
}

// The stock the fiscal documents account for, worked out on one product from the
// rule as it reads: the purchase-invoice rows (not adjustments) that a sales-invoice
// or counter-sale row of the product follows on or after their date, plus the rows
// of the product's sales orders linked to an active invoice link, once per item line
// of the product in the order; nothing at all without such purchase rows. The sales
// themselves are not taken off.
TEST_F(InventoryTest, theStockByInvoicesReadsAsAWorkedExample)
{
    // These documents stay for all the cases; only stock rows, order lines and the link change.
    // Their dates carry the rule: purchase 201 on the 2nd comes before the sales of the 12th and
    // 15th, and purchase 202 on the 20th comes after both.
    purchaseInvoice(201, March(2));
    purchaseInvoice(202, March(20));
    invoice({.id = 401, .date = March(15)});
    counterSale(601, March(12), "1");
    order({.id = 501, .date = March(11)});
    // One stock row of the rice in March. A 0 in purchase, sale, counter or order means no such
    // document, but for adjust it is -1 that means none, and 0 marks an adjustment.
    struct Row {
        const char* quantity;
        int day;
        int purchase, sale, counter, order, adjust;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int orderLines;       // item lines of the rice in order 501
        const char* link;     // DOP_STATUS of order 501's invoice link; nullptr: none
        const char* stock;    // nullptr: not listed
    };
    // In the order case the stock is 10 + 2 x (-3) = 4, because two item lines count the order's
    // row twice; one line would give 7. The counter's -2 is not taken off in any case. With
    // purchase 202 the only sale is eight days too early, so nothing is listed.
    const Case cases[] = {
        {"purchaseFollowedByACounterSale", {{"10", 2, 201, 0, 0, 0, -1}, {"-2", 12, 0, 0, 601, 0, -1}}, 1, nullptr, "10"},
        {"purchaseFollowedByAnInvoice", {{"10", 2, 201, 0, 0, 0, -1}, {"-4", 15, 0, 401, 0, 0, -1}}, 1, nullptr, "10"},
        {"saleBeforeThePurchase", {{"10", 20, 202, 0, 0, 0, -1}, {"-2", 12, 0, 0, 601, 0, -1}}, 1, nullptr, nullptr},
        {"adjustmentCreditLeftOut",
         {{"10", 2, 201, 0, 0, 0, -1}, {"5", 2, 201, 0, 0, 0, 0}, {"-2", 12, 0, 0, 601, 0, -1}}, 1, nullptr, "10"},
        {"invoicedOrderOncePerItemLine",
         {{"10", 2, 201, 0, 0, 0, -1}, {"-2", 12, 0, 0, 601, 0, -1}, {"-3", 11, 0, 0, 0, 501, -1}}, 2, "A", "4"},
        {"orderOfAnInactiveLink",
         {{"10", 2, 201, 0, 0, 0, -1}, {"-2", 12, 0, 0, 601, 0, -1}, {"-3", 11, 0, 0, 0, 501, -1}}, 1, "I", "10"},
        {"ordersWithoutPurchases", {{"4", 4, 0, 0, 0, 0, -1}, {"-3", 11, 0, 0, 0, 501, -1}}, 1, "A", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ledger, the order lines and the link are emptied for each case, so its result comes
        // from its own rows alone.
        exec(QStringLiteral("DELETE FROM PRODUCTXSTOCK"));
        exec(QStringLiteral("DELETE FROM ITEMORDERSALE"));
        exec(QStringLiteral("DELETE FROM DRIVESALEXORDERXPOINT"));
        for (const Row& r : c.rows)
            stock({.product = kRice, .quantity = r.quantity, .date = March(r.day), .purchaseInvoice = r.purchase,
                   .salesInvoice = r.sale, .salesOrder = r.order, .counterSale = r.counter, .adjust = r.adjust,
                   .company = kCompany});
        // The lines are equal on purpose: how many there are matters to the rule, not what they
        // hold.
        for (int line = 0; line < c.orderLines; ++line)
            orderItem(501, kRice, "1", "1", "1");
        // The fixed key 1 can be used again in each case because the table has just been emptied.
        // A null link leaves the order without any tie to invoice 401.
        if (c.link)
            exec(QStringLiteral("INSERT INTO DRIVESALEXORDERXPOINT (DOP_ID, ODS_ID, DVS_ID, DOP_STATUS) VALUES (1, 501, 401, '%1')")
                     .arg(QLatin1String(c.link)));
        ReportFilterValues f = filters();
        f.option = InventoryReport::StockByInvoices;
        const Printed p = printWith(f);
        // A null stock means the product must not be listed, which for this single product makes
        // the whole report empty. The loop then goes on, as there is no cell to read.
        if (!c.stock) {
            EXPECT_EQ(p.outcome.kind, Outcome::NotFound) << p.outcome.text().toStdString();
            continue;
        }
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        EXPECT_EQ(cell(kRice, "ESTOQUE"), amount(c.stock));
    }
}

// The rows as the spreadsheet gets them: every field of the dataset in its order.
QStringList sheetRow(const QString& path, int number)
{
    // Reads forward until the wanted row number comes up. Row 1 holds the field names and the data
    // starts at row 2. A number that is not found gives an empty list, which the caller uses to
    // show that the sheet has ended.
    SheetReader sheet(path);
    SheetRow row;
    while (sheet.next(row))
        if (row.number == number) {
            QStringList cells;
            for (const SheetCell& c : row.cells)
                cells << c.text;
            return cells;
        }
    return {};
}

TEST_F(InventoryTest, excelCopiesTheRowsInTheChosenOrderInsteadOfPreviewing)
{
    seedLedger();
    ReportFilterValues f = filters();
    f.settings = {{kExcelSetting, true}, {kInventoryAlphabetical, true}};
    const Printed p = printWith(f);
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    EXPECT_FALSE(p.shown()) << "no preview";
    EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
    ASSERT_EQ(p.opened.size(), 1);
    const QString file = p.opened.first();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(work).absoluteFilePath()) << "the user's work folder";
    EXPECT_TRUE(file.endsWith(".xlsx"));
    // The sheet has the fields of the data set, internal keys included, and not just the columns
    // of the printed layout. A changed field order in the report's query shows up here.
    EXPECT_EQ(sheetRow(file, 1),
              (QStringList{"ESTOQUE", "CODIGO", "DESCRICAO", "BARCODE", "EMBALAGEM", "PRECOCOMPRA", "PRECOVENDA", "SUBGRUPO",
                           "GRUPO", "SESSAO", "TOTALCOMPRA", "TOTALVENDA", "AGRUPAMENTO", "PRD_ID", "SSP_ID", "GRP_ID", "SBG_ID",
                           "PRD_STATUS", "COP_ID", "STOCKMIN", "STOCKMAX", "PRD_CODFISCAL"}));
    // Numbers come without padding, so the sale price reads 25,9 here and 25,90 in print.
    EXPECT_EQ(sheetRow(file, 2),
              (QStringList{"10", "1", "ARROZ TIPO 1 5KG", "7891000100103", "UN", "10", "25,9", "ARROZ", "GRAOS", "MERCEARIA",
                           "100", "259", "MERCEARIAGRAOSARROZ", "1", "1", "1", "1", "A", "1", "5", "50", "A1"}));
    EXPECT_EQ(sheetRow(file, 3).value(2), "FEIJAO PRETO 1KG") << "description order";
    EXPECT_EQ(sheetRow(file, 4).value(2), "QUEIJO MINAS KG");
    // One heading row and three products make four rows, so a fifth would be one too many.
    EXPECT_TRUE(sheetRow(file, 5).isEmpty());

    // Grouped, the rows come in the order of the groups.
    f.settings.remove(kInventoryAlphabetical);
    const Printed grouped = printWith(f);
    ASSERT_EQ(grouped.opened.size(), 1);
    EXPECT_NE(grouped.opened.first(), file) << "a new work file each time";
    // The cheese, product 5, now comes before the beans, product 8, because its sub-group ARROZ
    // precedes FEIJAO. In the alphabetical sheet these two rows stood the other way round.
    EXPECT_EQ(sheetRow(grouped.opened.first(), 3).value(1), "5");
    EXPECT_EQ(sheetRow(grouped.opened.first(), 4).value(1), "8");
}

TEST_F(InventoryTest, anExportThatCannotBeWrittenOrOpenedSaysWhyAndNothingEmptyIsExported)
{
    seedLedger();
    ReportFilterValues f = filters();
    f.settings = {{kExcelSetting, true}};
    {
        // The lock is confined to this block, since the exports further down need to write to the
        // same folder.
        ReadOnlyFolder locked(work);
        const Printed p = printWith(f);
        EXPECT_EQ(p.outcome.kind, Outcome::Failed);
        EXPECT_EQ(p.outcome.message, "Não foi possível exportar para o Excel");
        EXPECT_TRUE(p.outcome.reason.contains("sem permissão de gravação na pasta")) << p.outcome.reason.toStdString();
        EXPECT_TRUE(p.opened.isEmpty());
        EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
    }
    // A failed export must not leave an empty or partial file behind.
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());

    // Written, but no program on this desktop opens it.
    ReportPrintView view;
    // Calls PrintFixedReport directly with a view whose open callback reports failure, which
    // stands for a desktop without a program for the file. The outcome is a failure although the
    // file was written, so its message has to name the folder.
    view.open = [](const QString&) { return false; };
    const Outcome unopened = PrintFixedReport(*report, f, &companies->rows, view);
    EXPECT_EQ(unopened.kind, Outcome::Failed);
    EXPECT_TRUE(unopened.message.startsWith("A planilha foi gravada em " + QDir::toNativeSeparators(work))) << unopened.message.toStdString();
    EXPECT_EQ(QDir(work).entryList(QDir::Files).size(), 1) << "the file stays for the user";

    // A date without stock: the usual message, no file.
    f.start = QDate(2024, 1, 1);
    const Printed empty = printWith(f);
    EXPECT_EQ(empty.outcome.message, kNoRowsInPeriod);
    EXPECT_TRUE(empty.opened.isEmpty());
    EXPECT_EQ(QDir(work).entryList(QDir::Files).size(), 1);
    // ExportToExcel is called here without the report around it, on a closed data set. It must
    // answer Nothing, which is a different outcome from a failure.
    report->cdsAux->Close();
    EXPECT_EQ(ExportToExcel(*report->cdsAux, report->Title(), view.open).kind, Outcome::Nothing);
}

TEST_F(InventoryTest, theDateIsRequiredButThereIsNoEndDate)
{
    seedLedger();
    ReportFilterValues f = filters();
    // An invalid date must be refused before any search, with the start date named as the field at
    // fault.
    f.start = QDate();
    Printed p = printWith(f);
    EXPECT_EQ(p.outcome.kind, Outcome::Refused);
    EXPECT_EQ(p.outcome.field, kStartDateField);
    EXPECT_EQ(p.outcome.message, "A Data do Inventário deve ser preenchido!");
    // The filters are made anew so that the company is the only value missing and the second
    // message cannot be caused by the date.
    f = filters();
    f.company.clear();
    EXPECT_EQ(printWith(f).outcome.message, "A empresa deve ser preenchido!");
    // The row count is taken before the print and compared afterwards, to show that printing
    // leaves the stock ledger as it was.
    const int rows = value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")).toInt();
    EXPECT_TRUE(printWith(filters()).outcome.ok()) << "no end date asked for";
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")).toInt(), rows) << "a report writes nothing";
}

} // namespace
