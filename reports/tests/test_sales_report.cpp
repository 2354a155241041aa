// The sales report by salesman, customer and operation type, printed to PDF over
// orders, payment rows, receivables, counter sales and invoices put in by SQL: the
// lines each source gives, the filters, and the group and grand totals and the four
// indicators against sums taken table by table.

#include "reports/tests/ReportRun.h"
#include "reports/tests/ReportShop.h"

#include "platform/testsupport/QtTestPrinters.h"

#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"
#include "reports/SalesReport.h"

using namespace reportstest;

namespace {

class SalesReportTest : public ReportTest<SalesReport>
{
protected:
    Printed print(int dateKind = SalesReport::SaleDate, std::initializer_list<std::pair<QString, int>> codes = {})
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        f.option = dateKind;
        for (const auto& c : codes)
            f.codes.insert(c.first, QString::number(c.second));
        Printed p = printWith(f);
        EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
        return p;
    }
    // The detail lines of one document: they start with its number.
    static QStringList lines(const Printed& p, int document)
    {
        QStringList out;
        for (const QString& l : p.text.allLines())
            if (l.startsWith(QString::number(document) + QLatin1Char(' ')))
                out << l;
        return out;
    }
    static QString text(Money m) { return ReportMoneyText(m); }

    // The shop's March: what every test of the totals starts from (see the comments
    // for what each document must give).
    void seedMarch()
    {
        // JOAO: an order by two payment rows (its own form is cash as well), cash half
        // received, the boleto open; an order without payment rows, received; an
        // invoice with its boleto open.
        order({.id = 110, .date = March(1), .payment = kCash, .total = "100", .pieces = "3", .discount = "10"});
        orderPayment(110, kCash, "60");
        orderPayment(110, kBillet, "40");
        receivable({.order = 110, .payment = kCash, .paid = "50", .paidOn = March(5)});
        receivable({.order = 110, .payment = kBillet});
        order({.id = 111, .date = March(2), .payment = kCard, .total = "80", .pieces = "2"});
        receivable({.order = 111, .payment = kCard, .paid = "80", .paidOn = March(20)});
        invoice({.id = 130, .date = March(3), .payment = kBillet, .total = "150", .pieces = "5"});
        receivable({.invoice = 130, .payment = kBillet});
        // Left out: cancelled, consignment, quote, February, another company, an
        // inactive payment row's order counts by its own form only.
        order({.id = 112, .date = March(4), .total = "999", .status = "I"});
        order({.id = 113, .date = March(4), .total = "999", .type = kConsignType});
        order({.id = 114, .date = March(4), .total = "999", .type = kQuoteType});
        order({.id = 115, .date = QDate(2024, 2, 28), .total = "999"});
        order({.id = 117, .date = March(4), .total = "999", .company = kOtherCompany});
        invoice({.id = 131, .date = March(6), .status = "C", .total = "999"});
        invoice({.id = 132, .date = March(6), .status = "I", .total = "999"});
        invoice({.id = 133, .date = March(6), .total = "999", .type = kNoFinanceType});

        // MARIA, at the counter: a sale paid in cash and by card; one imported from an
        // order, one cancelled and one of the inactive salesman are left out. An
        // order of hers by one open boleto row, discount 5.
        counterSale(140, March(7), "4");
        counterPayment(140, kCash, "30");
        counterPayment(140, kCard, "20");
        receivable({.sale = 140, .payment = kCash, .paid = "30", .paidOn = March(10)});
        receivable({.sale = 140, .payment = kCard, .paid = "20", .paidOn = March(12)});
        counterSale(141, March(7), "9", 110);
        counterPayment(141, kCash, "999");
        counterSale(142, March(7), "9", 0, "S");
        counterPayment(142, kCash, "999");
        counterSale(143, March(7), "9", 0, "N", kAna, kTerminal, kOperatorPedro);
        counterPayment(143, kCash, "999");
        order({.id = 116, .date = March(8), .salesman = kMaria, .payment = kBillet, .total = "70", .pieces = "1", .discount = "5"});
        orderPayment(116, kBillet, "70");
        receivable({.order = 116, .payment = kBillet});
    }

};

TEST_F(SalesReportTest, totalsAndIndicatorsMatchTheTablesCountingEachSaleOnce)
{
    seedMarch();
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));

    // Sums per table over the documents that are sales of March.
    const Money joaoTotal = money("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = 110")
                            + money("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = 111")
                            + money("SELECT DVS_VALUETOTGERAL FROM DRIVESALE WHERE DVS_ID = 130");
    const Money joaoPaid = money("SELECT SUM(ACR_VALUEDOWNLOADED) FROM ACCOUNTRECEIVABLE WHERE ODS_ID IN (110, 111) "
                                 "AND ACR_DATEPAYMENT IS NOT NULL");
    // What is not received yet counts at its payment row's or invoice's value; the
    // cash row of order 110 was received, so its discount is taken nowhere.
    const Money joaoOpen = money("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = 110 AND PAY_ID = 2")
                           + money("SELECT DVS_VALUETOTGERAL FROM DRIVESALE WHERE DVS_ID = 130");
    const Money joaoPieces = money("SELECT SUM(ODS_QUANTIDY) FROM ORDERSALE WHERE ODS_ID IN (110, 111)")
                             + money("SELECT DVS_QUANTIDY FROM DRIVESALE WHERE DVS_ID = 130");
    const int joaoSales = value("SELECT COUNT(*) FROM ORDERSALE WHERE ODS_ID IN (110, 111)").toInt()
                          + value("SELECT COUNT(*) FROM DRIVESALE WHERE DVS_ID = 130").toInt();

    const Money mariaTotal = money("SELECT SUM(PSP_VALUEBUY) FROM POINTSALEXPAYMENT WHERE POS_ID = 140")
                             + money("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = 116");
    const Money mariaReceived = money("SELECT SUM(ACR_VALUEDOWNLOADED) FROM ACCOUNTRECEIVABLE WHERE POS_ID = 140")
                                + money("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = 116")
                                - money("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = 116");
    const Money mariaPieces = money("SELECT POS_QUANTIDY FROM POINTSALE WHERE POS_ID = 140")
                              + money("SELECT ODS_QUANTIDY FROM ORDERSALE WHERE ODS_ID = 116");

    const Money joaoReceived = joaoPaid + joaoOpen;
    ASSERT_EQ(joaoSales, 3);
    const auto per = [](Money m, int n) { return m.div(n, Rounding::HalfEven); };
    const QString joaoFooter = QStringLiteral("Total Vendedor %1 %2").arg(text(joaoTotal), text(joaoReceived));
    const QString joaoIndicators = QStringLiteral("Qtde Vendas [3,00] Qtde Peças [%1] Ticket Médio [%2] P.A [%3]")
                                       .arg(text(joaoPieces), text(per(joaoReceived, 3)), text(per(joaoPieces, 3)));
    const QString mariaFooter = QStringLiteral("Total Vendedor %1 %2").arg(text(mariaTotal), text(mariaReceived));
    const QString mariaIndicators = QStringLiteral("Qtde Vendas [2,00] Qtde Peças [%1] Ticket Médio [%2] P.A [%3]")
                                        .arg(text(mariaPieces), text(per(mariaReceived, 2)), text(per(mariaPieces, 2)));
    const QString grand =
        QStringLiteral("Total Geral %1 %2").arg(text(joaoTotal + mariaTotal), text(joaoReceived + mariaReceived));
    const QString grandIndicators =
        QStringLiteral("Qtde Vendas [5,00] Qtde Peças [%1] Ticket Total [%2] P.A Total [%3]")
            .arg(text(joaoPieces + mariaPieces), text(per(joaoReceived + mariaReceived, 5)),
                 text(per(joaoPieces + mariaPieces, 5)));
    EXPECT_TRUE(p.text.inOrder({"Saída - Cliente / Vendedor / Tipo Operação", "Vendedor 1 JOAO VENDEDOR", joaoFooter,
                                joaoIndicators, "Vendedor 2 MARIA VENDEDORA", mariaFooter, mariaIndicators, grand,
                                grandIndicators}))
        << all.toStdString();
    EXPECT_EQ(joaoFooter, "Total Vendedor 330,00 320,00") << "the figures the shop expects";
    EXPECT_EQ(grandIndicators, "Qtde Vendas [5,00] Qtde Peças [15,00] Ticket Total [87,00] P.A Total [3,00]");
    EXPECT_EQ(LinesWith(p, "Total Vendedor").size(), 2) << "one group per salesman, whatever the dates";

    // The lines: the order by its two payment rows only, the counter sale by its two
    // forms, the rest once; nothing left out shows.
    // Within a salesman by the receipt (none first), the sale and the document.
    EXPECT_EQ(lines(p, 110), (QStringList{"110 ANA PEREIRA 01/03/2024 BOLETO 2 X 40,00 PEDIDO DE VENDA 40,00",
                                          "110 ANA PEREIRA 01/03/2024 DINHEIRO 60,00 PEDIDO DE VENDA 50,00"}))
        << all.toStdString();
    EXPECT_EQ(lines(p, 111), QStringList{"111 ANA PEREIRA 02/03/2024 CARTAO 1 X 80,00 PEDIDO DE VENDA 80,00"});
    EXPECT_EQ(lines(p, 130), QStringList{"130 ANA PEREIRA 03/03/2024 BOLETO 2 X 150,00 VENDA NF-E 150,00"});
    EXPECT_EQ(lines(p, 140), (QStringList{"140 ANA PEREIRA 07/03/2024 DINHEIRO 30,00 VENDA NFC-E 30,00",
                                          "140 ANA PEREIRA 07/03/2024 CARTAO 1 X 20,00 VENDA NFC-E 20,00"}))
        << "the counter's operation is the highest counter type";
    EXPECT_EQ(lines(p, 116), QStringList{"116 ANA PEREIRA 08/03/2024 BOLETO 2 X 70,00 PEDIDO DE VENDA 65,00"});
    for (int left : {112, 113, 114, 115, 117, 131, 132, 133, 141, 142, 143})
        EXPECT_TRUE(lines(p, left).isEmpty()) << left;
    EXPECT_FALSE(all.contains(QStringLiteral("999,00")));
    EXPECT_FALSE(all.contains(QStringLiteral("PEDRO INATIVO")));
}

TEST_F(SalesReportTest, anOrderWithPaymentRowsTakesItsDiscountOnceAndIsNotListedAgainByItsOwnForm)
{
    // Both rows open: each falls back to its value, the order's discount taken once.
    order({.id = 201, .date = March(9), .payment = kBillet, .total = "300", .pieces = "6", .discount = "12"});
    orderPayment(201, kCash, "100");
    orderPayment(201, kBillet, "200");
    const Printed p = print();
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_EQ(lines(p, 201), (QStringList{"201 ANA PEREIRA 09/03/2024 DINHEIRO 100,00 PEDIDO DE VENDA 88,00",
                                          "201 ANA PEREIRA 09/03/2024 BOLETO 2 X 200,00 PEDIDO DE VENDA 200,00"}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_EQ(LinesWith(p, "Total Geral"), QStringList{"Total Geral 300,00 288,00"});
    EXPECT_EQ(LinesWith(p, "Qtde Vendas"),
              (QStringList{"Qtde Vendas [1,00] Qtde Peças [6,00] Ticket Médio [288,00] P.A [6,00]",
                           "Qtde Vendas [1,00] Qtde Peças [6,00] Ticket Total [288,00] P.A Total [6,00]"}));

    // A row that is no longer active leaves the order to its own form.
    exec(QStringLiteral("UPDATE ORDERSALEXPAYMENT SET OSP_STATUS = 'I' WHERE ODS_ID = 201"));
    const Printed own = print();
    EXPECT_EQ(lines(own, 201), QStringList{"201 ANA PEREIRA 09/03/2024 BOLETO 2 X 300,00 PEDIDO DE VENDA"});
}

TEST_F(SalesReportTest, thePeriodOfPaymentsKeepsOnlyReceivedLinesAndTheFiltersNarrowTheRows)
{
    seedMarch();
    struct Case {
        const char* name;
        int dateKind;
        std::initializer_list<std::pair<QString, int>> codes;
        std::vector<int> listed; // documents, a line each unless said twice
        std::vector<int> twice;
    };
    const QString customer = ReportLookups::Customer().name;
    const QString salesman = ReportLookups::Salesman().name;
    const QString type = ReportLookups::SalesTypeOperation().name;
    exec(QStringLiteral("UPDATE DRIVESALE SET PEO_ID = 2 WHERE DVS_ID = 130"));
    const Case cases[] = {
        {"byPayment", SalesReport::PaymentDate, {}, {110, 111, 140}, {140}},
        {"salesman", SalesReport::SaleDate, {{salesman, kMaria}}, {140, 116}, {140}},
        {"customer", SalesReport::SaleDate, {{customer, kBruno}}, {130}, {}},
        {"typeOfTheCounter", SalesReport::SaleDate, {{type, kCounterLast}}, {140}, {140}},
        {"typeOfOrders", SalesReport::SaleDate, {{type, kOrderType}}, {110, 111, 116}, {110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = print(c.dateKind, c.codes);
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        for (int document : {110, 111, 116, 130, 140}) {
            const bool listed = std::find(c.listed.begin(), c.listed.end(), document) != c.listed.end();
            const bool twice = std::find(c.twice.begin(), c.twice.end(), document) != c.twice.end();
            EXPECT_EQ(lines(p, document).size(), listed ? (twice ? 2 : 1) : 0) << document;
        }
    }
    // Received in March, but the cash row of order 110 only: its open boleto row drops out.
    const Printed paid = print(SalesReport::PaymentDate);
    EXPECT_EQ(lines(paid, 110), QStringList{"110 ANA PEREIRA 01/03/2024 DINHEIRO 60,00 PEDIDO DE VENDA 50,00"});
    EXPECT_EQ(LinesWith(paid, "Ticket Total"),
              QStringList{"Qtde Vendas [3,00] Qtde Peças [9,00] Ticket Total [60,00] P.A Total [3,00]"});
}

TEST_F(SalesReportTest, threeSalesReceiving10And20And30GiveAnAverageTicketOf20)
{
    int id = 300;
    for (const char* paid : {"10", "20", "30"}) {
        invoice({.id = ++id, .date = March(15), .payment = kCash, .total = "40"});
        receivable({.invoice = id, .payment = kCash, .paid = paid, .paidOn = March(16)});
    }
    const Printed p = print();
    EXPECT_EQ(LinesWith(p, "Ticket Médio"), QStringList{"Qtde Vendas [3,00] Qtde Peças [3,00] Ticket Médio [20,00] P.A [1,00]"});
}

TEST_F(SalesReportTest, anEmptyMonthOrAnUnknownCodeFindsNothing)
{
    seedMarch();
    struct Case {
        const char* name;
        QDate start;
        QDate end;
        const char* salesman;
    };
    const Case cases[] = {
        {"april", QDate(2024, 4, 1), QDate(2024, 4, 30), ""},
        {"unknownSalesman", kMarchStart, kMarchEnd, "77"},
        {"salesmanWithLetters", kMarchStart, kMarchEnd, "1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = Period(c.start, c.end);
        f.codes.insert(ReportLookups::Salesman().name, QString::fromLatin1(c.salesman));
        const Printed p = printWith(f);
        EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
        EXPECT_FALSE(p.shown());
    }
    // Ten years print, the whole month among them.
    const Printed decade = printWith(Period(QDate(2015, 1, 1), QDate(2024, 12, 31)));
    ASSERT_TRUE(decade.outcome.ok());
    EXPECT_EQ(LinesWith(decade, "Período: 01/01/2015 à 31/12/2024").size(), 1);
    EXPECT_EQ(LinesWith(decade, "Total Geral"), QStringList{"Total Geral 1.449,00 435,00"}) << "February's order too, nothing received of it";
}

} // namespace
