// The sales by supplier report printed to PDF over sales orders put in by SQL: what
// each product sold, grouped by the supplier of its active price rows, which orders
// and products count, the unit price of a product whose quantities add up to
// nothing, and the totals against sums taken by SQL.

#include "reports/tests/ReportRun.h"
#include "reports/tests/SupplierShop.h"

#include "platform/dataset/DataField.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/ReportFrame.h"
#include "reports/SaleSupplierReport.h"

using namespace reportstest;

namespace {

// Checks the sales by supplier report end to end: seed() puts price rows and sale documents in by
// SQL, a test prints over March 2024, and the result is read from the PDF text, the outcome or the
// report's dataset. Expected totals come from sold() and quantity(), which sum the order items
// apart from the report. Both name the counted orders by id, so an order added to seed() that
// should count must join both lists too. Documents that must stay out carry 99 as quantity and
// value, which makes a leak easy to spot.
class SaleSupplierReportTest : public ReportTest<SaleSupplierReport, SupplierShop>
{
protected:
    void seed()
    {
        // Rice has one active row with a real supplier, since the Beta row is inactive and the
        // adjustment supplier is passed over, so it is listed under Alfa.
        priceRow(kRice, kAlfa);
        priceRow(kRice, kBeta, "I");
        priceRow(kRice, kAdjustSupplier);
        // Beans has two active suppliers but must print once, under Beta, the higher code; listing
        // it under both would count its 20,30 twice in the grand total.
        priceRow(kBeans, kAlfa);
        priceRow(kBeans, kBeta);
        // With only the adjustment supplier, soap falls in the group that has no supplier.
        priceRow(kSoap, kAdjustSupplier);
        priceRow(kDelivery, kAlfa);
        const auto sale = [this](int id, const QDate& day, int type = kOrderType, const char* status = "F", int company = kCompany) {
            order({.id = id, .date = day, .type = type, .status = status, .company = company});
        };
        sale(801, March(2));
        orderItem(801, kRice, "2", "12.50");
        orderItem(801, kBeans, "3", "4.10");
        orderItem(801, kSoap, "1", "5.00");
        orderItem(801, kDelivery, "1", "15.00");
        sale(802, March(3));
        orderItem(802, kRice, "1.5", "12.00");
        // An order of the invoice type counts as a sale as well; it brings beans to 5 units.
        sale(808, March(4), kInvoiceType);
        orderItem(808, kBeans, "2", "4.00");
        // The return of one unit cancels the soap of order 801, so quantity and value both add up
        // to zero and no unit price can be divided out.
        sale(809, March(5));
        orderItem(809, kSoap, "-1", "5.00");
        // Never counted.
        sale(803, March(2), kOrderType, "I");
        sale(804, March(2), kConsignType);
        sale(805, March(2), kQuoteType);
        sale(806, March(2), kOrderType, "F", kOtherCompany);
        // 2024 is a leap year, so this is the day just before the period starts.
        sale(807, QDate(2024, 2, 29));
        for (int never : {803, 804, 805, 806, 807})
            orderItem(never, kRice, "99", "99.00");
        // Invoices and counter sales are other documents: the report must take order items only.
        invoice({.id = 901, .date = March(2), .total = "99"});
        invoiceItem(901, kRice, kCfop5102, kRule5102, "99", "99", "99");
        counterSale(902, March(2), "99");
        counterItem(902, kRice, "99", "0");
    }
    Money sold(int product)
    {
        return money(QStringLiteral("SELECT SUM(CAST(CAST(IOS_QUANTIDY AS NUMERIC(15, 4)) * CAST(IOS_VALUEUNIT AS NUMERIC(15, 4)) "
                                    "AS NUMERIC(18, 4))) FROM ITEMORDERSALE WHERE ODS_ID IN (801, 802, 808, 809) AND PRD_ID = :P"),
                     {{QStringLiteral("P"), product}});
    }
    Money quantity(int product)
    {
        return money(QStringLiteral("SELECT SUM(CAST(IOS_QUANTIDY AS NUMERIC(15, 4))) FROM ITEMORDERSALE "
                                    "WHERE ODS_ID IN (801, 802, 808, 809) AND PRD_ID = :P"),
                     {{QStringLiteral("P"), product}});
    }
    static QString text(Money m) { return ReportMoneyText(m); }
};

TEST_F(SaleSupplierReportTest, totalsEachProductUnderItsSupplierAndMatchesTheTables)
{
    seed();
    const Printed p = printWith(Period(kMarchStart, kMarchEnd));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));
    // Unit prices are value over quantity: rice 2 x 12,50 + 1,5 x 12,00 = 43,00 over 3,5 gives
    // 12,29, and beans 12,30 + 8,00 = 20,30 over 5 gives 4,06. Soap prints 0,00 and comes first,
    // as the group without a supplier precedes supplier 1.
    EXPECT_TRUE(p.text.inOrder({"Saída - Fornecedor",
                                "Período: 01/03/2024 à 31/03/2024",
                                "Fornecedor",
                                "Produto Quantidade Valor Unitário Valor Total",
                                "3 7891000300307 SABAO EM PO 1KG 0 0,00 0,00",
                                "Total Fornecedor 0,00 0,00",
                                "Fornecedor 1 DISTRIBUIDORA ALFA LTDA",
                                "1 7891000100103 ARROZ TIPO 1 5KG 3,5 12,29 " + text(sold(kRice)),
                                "Total Fornecedor " + text(quantity(kRice)) + " " + text(sold(kRice)),
                                "Fornecedor 2 ATACADO BETA & FILHOS",
                                "2 FEIJAO CARIOCA 1KG 5 4,06 " + text(sold(kBeans)),
                                "Total Fornecedor " + text(quantity(kBeans)) + " " + text(sold(kBeans)),
                                "Total Geral " + text(quantity(kRice) + quantity(kBeans) + quantity(kSoap)) + " "
                                    + text(sold(kRice) + sold(kBeans) + sold(kSoap))}))
        << all.toStdString();
    // Fixed figures, so that a mistake in the seed or in the SQL sums cannot pass by agreeing with
    // itself.
    EXPECT_EQ(text(sold(kRice)), "43,00");
    EXPECT_EQ(text(sold(kBeans)), "20,30");
    EXPECT_FALSE(all.contains(QStringLiteral("SERVICO"))) << "services are left out";
    EXPECT_FALSE(all.contains(QStringLiteral("99,")));
    EXPECT_FALSE(all.contains(QStringLiteral("AJUSTE DE ESTOQUE")));
    // The amounts must stay Money in the dataset, not just look right once printed.
    for (const char* field : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUETOT"}) {
        EXPECT_EQ(report->cdsAux->FieldByName(QString::fromLatin1(field))->value().userType(), qMetaTypeId<Money>()) << field;
    }
}

TEST_F(SaleSupplierReportTest, theProductAndSupplierCodesNarrowTheList)
{
    seed();
    struct Case {
        const char* name;
        const char* field;
        const char* code;
        QList<int> products; // empty: nothing found
    };
    // Supplier 1 gives rice alone: beans has an active Alfa row too, but belongs to Beta.
    const Case cases[] = {
        {"product", "PRD_ID", "2", {2}},
        {"supplier", "SUP_ID", "1", {1}},
        {"adjustmentSupplierIsNone", "SUP_ID", "999999", {}},
        {"serviceProduct", "PRD_ID", "4", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        f.codes.insert(QString::fromLatin1(c.field), QString::fromLatin1(c.code));
        const Printed p = printWith(f);
        if (c.products.isEmpty()) {
            EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
            continue;
        }
        ASSERT_TRUE(p.outcome.ok());
        QList<int> listed;
        // Comparing the whole list also catches a product that is repeated or out of order.
        for (report->cdsAux->First(); !report->cdsAux->Eof(); report->cdsAux->Next())
            listed << report->cdsAux->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
        EXPECT_EQ(listed, c.products);
    }
}

TEST_F(SaleSupplierReportTest, refusesAnEmptyStartOrEndDateWithItsOwnWords)
{
    // No sales are seeded, as the refusal depends on the dates alone; a null date stands for the
    // empty field.
    struct Case {
        QDate start;
        QDate end;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {{}, kMarchEnd, "START_DATE", "A Data da Venda deve ser preenchido!"},
        {kMarchStart, {}, "END_DATE", "A Data Final deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Printed p = printWith(Period(c.start, c.end));
        EXPECT_EQ(p.outcome.kind, Outcome::Refused);
        EXPECT_EQ(p.outcome.field, QString::fromLatin1(c.field));
        EXPECT_EQ(p.outcome.message, QString::fromUtf8(c.message));
    }
}

} // namespace
