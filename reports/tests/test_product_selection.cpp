// The marking dialog's product search without its window: the rows and columns of
// each criterion, the stock of the stock-controlled products, and the marks, which
// live in the dataset only.

#include "reports/tests/ReportRun.h"
#include "reports/tests/StockShop.h"

#include "core/search/SearchSession.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/ProductSelection.h"
#include "reports/ReportFrame.h"

using namespace reportstest;

namespace {

class ProductSelectionTest : public StockShop
{
protected:
    void SetUp() override
    {
        StockShop::SetUp();
        session = std::make_unique<SearchSession>(db);
        session->SetSearchKind(ProductSelectionKind());
    }
    void TearDown() override
    {
        session.reset();
        StockShop::TearDown();
    }
    QList<int> search(int criterion, const char* text)
    {
        QList<int> codes;
        if (!session->Search({criterion, QString::fromUtf8(text), {}, {}}))
            return {-1};
        ClientDataSet* cds = session->CdsSearch();
        for (int r = 0; r < cds->VisibleRowCount(); ++r)
            codes << cds->ValueAt(r, cds->FieldByName(QStringLiteral("Codigo"))->index()).toInt();
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    std::unique_ptr<SearchSession> session;
};

TEST_F(ProductSelectionTest, eachCriterionFindsTheActiveProductsItNames)
{
    struct Case {
        const char* name;
        int criterion;
        const char* text;
        QList<int> codes; // {-1}: the search cannot run
    };
    const Case cases[] = {
        {"everyActiveProduct", 0, "", {1, 2, 3, 4, 5, 6, 8, 9, 10}},
        {"descriptionContains", 0, " feijao ", {2, 8}},
        {"quoteTakenAsItIs", 0, "D'OURO", {4}},
        {"percentTakenAsItIs", 0, "100%", {}},
        {"code", 1, "5", {5}},
        {"anInactiveProductsCode", 1, "7", {}},
        {"codeMustBeANumber", 1, "5A", {-1}},
        {"barcode", 2, "7891000200209", {2}},
        {"fiscalCode", 3, "d4", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.criterion, c.text), c.codes);
    }
}

TEST_F(ProductSelectionTest, theStockOfStockControlledProductsAndTheMarks)
{
    purchaseInvoice(201, March(2));
    stock({.product = kRice, .quantity = "10", .date = March(2), .purchaseInvoice = 201});
    stock({.product = kRice, .quantity = "-2.5", .date = March(3), .purchaseInvoice = 201});
    stock({.product = kRice, .quantity = "-1", .date = March(3), .purchaseInvoice = 201, .status = "I"});
    stock({.product = kDelivery, .quantity = "4", .date = March(2), .purchaseInvoice = 201});
    ASSERT_EQ(search(0, "").size(), 9);
    ClientDataSet& cds = *session->CdsSearch();
    ASSERT_TRUE(cds.Locate(QStringLiteral("Codigo"), 1));
    EXPECT_EQ(ReportAmount(cds.FieldByName(QStringLiteral("Estoque"))->value()), *Money::parse(QStringLiteral("7.5")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Tipo de Desc"))->asString(), "Valor");
    ASSERT_TRUE(cds.Locate(QStringLiteral("Codigo"), 2));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Tipo de Desc"))->asString(), "Porcentagem");
    EXPECT_EQ(ReportAmount(cds.FieldByName(QStringLiteral("Vlr Max. Desc"))->value()), Money::fromInt(5));
    ASSERT_TRUE(cds.Locate(QStringLiteral("Codigo"), 6));
    EXPECT_TRUE(ReportAmount(cds.FieldByName(QStringLiteral("Estoque"))->value()).isZero()) << "not stock-controlled";

    EXPECT_EQ(cds.Fields(0)->name(), kMarkColumn);
    EXPECT_EQ(CountMarks(cds), 0);
    ToggleMark(cds);
    EXPECT_EQ(cds.FieldByName(kMarkColumn)->asString(), "X");
    EXPECT_EQ(CountMarks(cds), 1);
    ToggleMark(cds);
    EXPECT_EQ(CountMarks(cds), 0);
    EXPECT_EQ(MarkAll(cds, true), 9);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Codigo"))->asInteger(), 6) << "the current row stays";
    EXPECT_EQ(MarkAll(cds, false), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")).toInt(), 4) << "marks never reach the database";
}

} // namespace
