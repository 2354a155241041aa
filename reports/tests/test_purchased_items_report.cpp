// The purchased items report printed to PDF over purchase invoices put in by SQL:
// the items of the period by reception or by issue, grouped by supplier in the
// order of the invoices' numbers, the replacement cost falling back to the unit
// cost, the two margins worked out exactly (an exact half to the even cent), and
// the invoices that never count.

#include "reports/tests/ReportRun.h"
#include "reports/tests/SupplierShop.h"

#include "platform/dataset/DataField.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/PurchasedItemsReport.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

using namespace reportstest;

namespace {

class PurchasedItemsReportTest : public ReportTest<PurchasedItemsReport, SupplierShop>
{
protected:
    void seed()
    {
        purchase({.id = 301, .issued = March(2), .received = March(3)});
        purchaseItem(301, kRice, "10", "14.30", "15.10");
        purchaseItem(301, kBeans, "5", "6.00", nullptr);
        purchase({.id = 302, .issued = QDate(2024, 2, 27), .received = March(1), .supplier = kBeta});
        purchaseItem(302, kSoap, "2", "4.50", "0");
        purchase({.id = 303, .issued = March(30), .received = QDate(2024, 4, 2)});
        purchaseItem(303, kRice, "1", "20.00", "20.00");
        purchase({.id = 304, .issued = March(5), .received = March(5), .status = "I"});
        purchaseItem(304, kRice, "99", "99.00", "99.00");
        purchase({.id = 305, .issued = March(5), .received = March(5), .supplier = kAdjustSupplier});
        purchaseItem(305, kRice, "99", "99.00", "99.00");
        purchase({.id = 306, .issued = March(5), .received = March(5), .company = kOtherCompany});
        purchaseItem(306, kRice, "99", "99.00", "99.00");
        purchase({.id = 307, .issued = March(10), .received = March(10)});
        purchaseItem(307, kBeans, "1", "7.9996", "7.9996");
    }
    Printed print(int option = PurchasedItemsReport::ReceptionDate, std::initializer_list<std::pair<const char*, const char*>> codes = {})
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        f.option = option;
        for (const auto& [field, code] : codes)
            f.codes.insert(QString::fromLatin1(field), QString::fromLatin1(code));
        return printWith(f);
    }
    QList<int> invoices()
    {
        QList<int> out;
        for (report->cdsAux->First(); !report->cdsAux->Eof(); report->cdsAux->Next())
            out << report->cdsAux->FieldByName(QStringLiteral("DVB_NUMBER"))->asInteger();
        return out;
    }
};

TEST_F(PurchasedItemsReportTest, listsThePeriodsItemsBySupplierWithTheirCostsAndMargins)
{
    seed();
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    EXPECT_TRUE(p.text.inOrder({"RELACAO NOTAS RECEBIDAS",
                                "01/03/2024 à 31/03/2024",
                                "Fornecedor 1 - DISTRIBUIDORA ALFA LTDA [ COMPRA DE MERCADORIA ]",
                                "Nota Data Produto Und Qtde Custo C. Rep Pr Venda Mg. Venda Mg Compra Mg Cad",
                                "301 02/03/2024 7891000100103 - ARROZ TIPO 1",
                                "FD 10,00 14,30 15,10 25,00 39,60 65,56 30,00",
                                "301 02/03/2024 2 - FEIJAO CARIOCA 1KG FD 5,00 6,00 6,00 8,00 25,00 33,33 25,00",
                                "Fornecedor 2 - ATACADO BETA & FILHOS [ COMPRA DE MERCADORIA ]",
                                "302 27/02/2024 7891000300307 - SABAO EM PO",
                                "FD 2,00 4,50 4,50 0,00 0,00 -100,00 0,00",
                                "Fornecedor 1 - DISTRIBUIDORA ALFA LTDA [ COMPRA DE MERCADORIA ]",
                                "307 10/03/2024 2 - FEIJAO CARIOCA 1KG FD 1,00 8,00 8,00 8,00 0,00 0,01 25,00"}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_FALSE(p.text.allLines().join('\n').contains(QStringLiteral("Período")));
    EXPECT_FALSE(p.text.allLines().join('\n').contains(QStringLiteral("99,00")));
    EXPECT_EQ(LinesWith(p, "Fornecedor 1 -").size(), 2) << "by number first: the supplier's group comes back";
    report->cdsAux->First();
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("IDB_PRICEREP"))->value().userType(), qMetaTypeId<Money>());
}

TEST_F(PurchasedItemsReportTest, thePeriodAppliesToReceptionOrIssueAndTheCodesNarrowIt)
{
    seed();
    struct Case {
        const char* name;
        int option;
        std::initializer_list<std::pair<const char*, const char*>> codes;
        QList<int> invoices; // empty: nothing found
    };
    const Case cases[] = {
        {"reception", PurchasedItemsReport::ReceptionDate, {}, {301, 301, 302, 307}},
        {"issueListsWhatWasReceivedLater", PurchasedItemsReport::EmissionDate, {}, {301, 301, 303, 307}},
        {"supplier", PurchasedItemsReport::ReceptionDate, {{"SUP_ID", "2"}}, {302}},
        {"product", PurchasedItemsReport::EmissionDate, {{"PRD_ID", "1"}}, {301, 303}},
        {"adjustmentSupplier", PurchasedItemsReport::ReceptionDate, {{"SUP_ID", "999999"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = print(c.option, c.codes);
        if (c.invoices.isEmpty()) {
            EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
            continue;
        }
        ASSERT_TRUE(p.outcome.ok());
        EXPECT_EQ(invoices(), c.invoices);
    }
}

TEST(PurchaseMargins, areExactAndRoundAnExactHalfToTheEvenCent)
{
    struct Case {
        const char* name;
        const char* sale;
        const char* replacement;
        const char* saleMargin;
        const char* purchaseMargin;
    };
    const Case cases[] = {
        {"plain", "25.00", "15.10", "39.60", "65.56"},
        {"halfToEvenDown", "8.00", "7.9996", "0.00", "0.01"},
        {"halfToEvenUp", "8.00", "7.9988", "0.02", "0.02"},
        {"noSalePrice", "0", "4.50", "0.00", "-100.00"},
        {"noReplacementCost", "10.00", "0", "100.00", "1000.00"},
        {"soldBelowCost", "5.00", "10.00", "-100.00", "-50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Money sale = *Money::parse(QString::fromLatin1(c.sale));
        const Money replacement = *Money::parse(QString::fromLatin1(c.replacement));
        EXPECT_EQ(SaleMargin(sale, replacement), *Money::parse(QString::fromLatin1(c.saleMargin)));
        EXPECT_EQ(PurchaseMargin(sale, replacement), *Money::parse(QString::fromLatin1(c.purchaseMargin)));
    }
}

} // namespace
