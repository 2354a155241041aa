// The sales invoices by customer and invoice report printed to PDF over invoices put
// in by SQL: which invoices and items are listed, each item's discount, and the
// invoice and grand totals counting each invoice's total once.

#include "reports/tests/ReportRun.h"
#include "reports/tests/ReportShop.h"

#include "platform/dataset/DataField.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleNfeReport.h"

using namespace reportstest;

namespace {

class SaleNfeReportTest : public ReportTest<SaleNfeReport>
{
protected:
    Printed print(std::initializer_list<std::pair<QString, int>> codes = {})
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        for (const auto& c : codes)
            f.codes.insert(c.first, QString::number(c.second));
        return printWith(f);
    }
    static QString text(Money m) { return ReportMoneyText(m); }

    void seedMarch()
    {
        // Two items, one at its list price, one with a discount of 9,00.
        invoice({.id = 701, .date = March(2), .number = 1001, .customer = kBruno, .total = "76.50"});
        invoiceItem(701, kRice, kCfop5102, kRule5102, "3", "8.50", "25.50");
        invoiceItem(701, kBeans, kCfop5102, kRule5102, "2", "30", "51.00");
        // Cash-closed, its total carrying 2,00 of freight over its one item.
        invoice({.id = 702, .date = March(3), .number = 1002, .status = "Z", .salesman = kMaria, .total = "7.00"});
        invoiceItem(702, kSoap, kCfop5102, kRule5102, "0.5", "10", "5.00");
        int id = 710;
        for (const char* status : {"O", "C", "N", "I", "D"}) {
            invoice({.id = ++id, .date = March(4), .status = status, .total = "999"});
            invoiceItem(id, kRice, kCfop5102, kRule5102, "1", "999", "999");
        }
        invoice({.id = 720, .date = March(4), .customer = kReserved, .total = "999"});
        invoiceItem(720, kRice, kCfop5102, kRule5102, "1", "999", "999");
        invoice({.id = 721, .date = QDate(2024, 2, 29), .total = "999"});
        invoiceItem(721, kRice, kCfop5102, kRule5102, "1", "999", "999");
        invoice({.id = 722, .date = March(4), .total = "999", .company = kOtherCompany});
        invoiceItem(722, kRice, kCfop5102, kRule5102, "1", "999", "999");
    }

};

TEST_F(SaleNfeReportTest, listsAuthorisedAndClosedInvoicesWithTheirItemsCountingEachTotalOnce)
{
    seedMarch();
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));

    const Money first = money("SELECT DVS_VALUETOTGERAL FROM DRIVESALE WHERE DVS_ID = 701");
    const Money second = money("SELECT DVS_VALUETOTGERAL FROM DRIVESALE WHERE DVS_ID = 702");
    const Money firstDiscount = money("SELECT SUM(IDS_QUANTIDY * IDS_VALUEUNIT - IDS_VALUETOT) FROM ITEMDRIVESALE WHERE DVS_ID = 701");
    const QString key = value("SELECT DVS_KEYACCESS FROM DRIVESALE WHERE DVS_ID = 701").toString();
    EXPECT_TRUE(p.text.inOrder({"Saída - Cliente / Nota Fiscal",
                                "Cliente BRUNO D'ÁVILA & CIA 100% Data da Venda 02/03/2024",
                                "Nro Nota 1001 Chave " + key,
                                "Produto Qtde Valor Unitário Desconto Valor Total",
                                "A1 ARROZ TIPO 1 5KG UN 3,00 8,50 0,00 25,50",
                                "B2 FEIJAO CARIOCA 1KG UN 2,00 30,00 9,00 51,00",
                                QStringLiteral("%1 %2").arg(text(firstDiscount), text(first)),
                                "Cliente ANA PEREIRA Data da Venda 03/03/2024",
                                "C3 SABAO EM PO 1KG UN 0,50 10,00 0,00 5,00",
                                QStringLiteral("0,00 %1").arg(text(second)),
                                QStringLiteral("Total %1").arg(text(first + second))}))
        << all.toStdString();
    EXPECT_EQ(LinesWith(p, "Total "), QStringList{"Total 83,50"}) << "each invoice's total once, freight and all";
    EXPECT_EQ(LinesWith(p, "Nro Nota").size(), 2);
    EXPECT_FALSE(all.contains(QStringLiteral("999")));

    // The columns the layout does not print are there for who reads the rows.
    report->cdsAux->First();
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("Situação"))->asString(), QStringLiteral("Processado"));
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("Forma Pagto"))->asString(), QStringLiteral("DINHEIRO"));
    report->cdsAux->Last();
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("Situação"))->asString(), QStringLiteral("Baixado"));
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("Vendedor"))->asString(), QStringLiteral("MARIA VENDEDORA"));
}

TEST_F(SaleNfeReportTest, theFiltersNarrowTheInvoicesAndAProductItsItemsAndTotals)
{
    seedMarch();
    struct Case {
        const char* name;
        std::initializer_list<std::pair<QString, int>> codes;
        QStringList invoices; // "Nro Nota" lines' numbers
        QString total;
    };
    const Case cases[] = {
        {"customer", {{ReportLookups::Customer().name, kAna}}, {"1002"}, "Total 7,00"},
        {"salesman", {{ReportLookups::Salesman().name, kJoao}}, {"1001"}, "Total 76,50"},
        {"type", {{ReportLookups::InvoiceTypeOperation().name, kInvoiceType}}, {"1001", "1002"}, "Total 83,50"},
        {"product", {{ReportLookups::Product().name, kRice}}, {"1001"}, "Total 25,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = print(c.codes);
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        QStringList numbers;
        for (const QString& l : LinesWith(p, "Nro Nota"))
            numbers << l.section(QLatin1Char(' '), 2, 2);
        EXPECT_EQ(numbers, c.invoices);
        EXPECT_EQ(LinesWith(p, "Total "), QStringList{c.total});
    }
    // With the product only its item is listed, and the invoice closes on it.
    const Printed rice = print({{ReportLookups::Product().name, kRice}});
    EXPECT_TRUE(LinesWith(rice, "FEIJAO").isEmpty());
    EXPECT_EQ(LinesWith(rice, "25,50").size(), 3) << "item, invoice, grand total";
}

TEST(InvoiceStatus, translatesEachStatusLetter)
{
    const char* const cases[][2] = {{"O", "Aberto"},  {"P", "Processado"},       {"C", "Cancelado"}, {"Z", "Baixado"},
                                    {"D", "Aguardando Canc."}, {"N", "Denegada"}, {"S", ""},          {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(InvoiceStatusText(QString::fromLatin1(c[0])), QString::fromUtf8(c[1])) << c[0];
}

} // namespace
