// The 48-column receipt against golden texts.

#include "sales/OrderReceipt.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced without a check, so the text must be a valid amount. It is
// written with a dot, as in 1234.5, while the receipt prints 1.234,50.
Money m(const char* t)
{
    return *Money::parse(QString::fromLatin1(t));
}

// The figures agree with each other: 1.5 x 25.9 = 38.85 and 3 x 1234.5 = 3703.5 sum to 3742.35,
// and the quantities sum to 4.5. They are typed in, not computed, so a test that changes items or
// discount must also set whichever totals it checks.
ReceiptOrder sampleOrder()
{
    ReceiptOrder o;
    o.header.title = QStringLiteral("PEDIDO DE VENDA");
    o.header.date = QDate(2024, 5, 17);
    o.header.time = QStringLiteral("14:05:00");
    o.header.number = 1234;
    o.header.company = {QStringLiteral("LOJA MODELO"), QStringLiteral("RUA XV"), QStringLiteral("100"), QStringLiteral("CENTRO"),
                        QStringLiteral("80020310"), QStringLiteral("4133334444"), QStringLiteral("CURITIBA"), QStringLiteral("PR")};
    // The second item has no bar code, so the barcode layout shows its leading 2 in that column.
    // The long names differ from the short ones within the first eight characters, which lets the
    // expected lines tell them apart: ARROZ TI is cut from ARROZ TIPO 1 5KG, not from ARROZ 5KG.
    o.items = {{1, QStringLiteral("7891000100103"), QStringLiteral("ARROZ TIPO 1 5KG"), QStringLiteral("ARROZ 5KG"), m("1.5"),
                m("25.9"), m("38.85")},
               {2, QString(), QStringLiteral("FEIJAO CARIOCA 1KG"), QStringLiteral("FEIJAO"), m("3"), m("1234.5"), m("3703.5")}};
    o.orderPayment = QStringLiteral("BOLETO  2X");
    o.quantity = m("4.5");
    o.productsTotal = m("3742.35");
    o.total = m("3742.35");
    o.salesmanId = 1;
    o.salesmanName = QStringLiteral("JOAO VENDEDOR");
    o.customerId = 1;
    o.customerName = QStringLiteral("ANA PEREIRA");
    o.customerDocument = QStringLiteral("12345678909");
    return o;
}

// The third value is the customer id that the code layout test gives its order, and the receipt
// expected there ends without the signature rule and customer lines. The sample's customer 1
// differs from it, so here they are printed.
const ReceiptSettings barcodeLayout{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("888888")};

// Header lines come out padded with blanks to the full width, so the golden ones are padded too. A
// text that is already longer is not cut.
QString line(const char* text)
{
    return QString::fromUtf8(text).leftJustified(kReceiptColumns);
}

// The code layout test skips the header by this list's size, so the list must keep one entry for
// each printed header line. The date line is centred: its 41 characters leave 7 blanks, of which 3
// go to the left.
const QStringList kHeader = {
    QString(48, QLatin1Char('-')),
    line("           ** NAO TEM VALOR FISCAL **"),
    line("                PEDIDO DE VENDA"),
    line("   Data:17/05/2024 Hora:14:05:00 - Nro: 1234"),
    QString(48, QLatin1Char('-')),
    line(" Empresa: LOJA MODELO"),
    line("     End: RUA XV Nro: 100"),
    line("  Bairro: CENTRO Cep: 80020310"),
    line("Telefone: (41)3333-4444"),
    line("  Cidade: CURITIBA - PR"),
    QString(48, QLatin1Char('-')),
};

// The feed lines are a single blank each and the customer lines stop at their last character. The
// comparison is exact, so padding them to 48 columns here would make it fail.
const QStringList kSignature = {
    QStringLiteral("------------------------------------------------"),
    QStringLiteral("            Obrigado e Volte Sempre!            "),
    QStringLiteral("            ** EXIJA CUPOM FISCAL **            "),
    QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
    QStringLiteral("    ----------------------------------------    "),
    QStringLiteral("    Cliente: ANA PEREIRA"),
    QStringLiteral("   CPF/CNPJ: 12345678909"),
};

TEST(OrderReceipt, orderInTheBarcodeLayout)
{
    QStringList lines;
    PrintReceiptItems(lines, sampleOrder(), barcodeLayout);
    QStringList expected = kHeader;
    // Quantities print as whole numbers of three digits with halves rounded up: 1.5 gives 002 and
    // the sum 4.5 gives 005. Rounding halves to even would give 004 for the sum.
    expected << QStringLiteral("Cod/EAN       Produto    Qtde  Unit     Total")
             << QStringLiteral("------------------------------------------------")
             << QStringLiteral("7891000100103 ARROZ TI   002   25,90    38,85")
             << QStringLiteral("2             FEIJAO C   003   1.234,50 3.703,50")
             << QStringLiteral("------------------------------------------------")
             << QStringLiteral("Qtde Produto(s): 005")
             << QStringLiteral("    Vendedor(a): 1 - JOAO VENDEDOR              ")
             << QStringLiteral("    Forma Pagto: BOLETO  2X")
             << QStringLiteral("------------------------------------------------")
             << QStringLiteral("             Total Produto(s):    3.742,35")
             << QStringLiteral("                  Valor Total:    3.742,35");
    expected << kSignature;
    EXPECT_EQ(lines, expected);
    // Some lines are shorter than the paper, so only the upper limit is checked. The line itself
    // is streamed so that a failure shows which one is too wide.
    for (const QString& l : lines)
        EXPECT_LE(l.size(), kReceiptColumns) << l.toStdString();
}

TEST(OrderReceipt, codeLayoutPaymentsDiscountChangeAndObservation)
{
    ReceiptOrder o = sampleOrder();
    // With a payment list present, the expected text numbers each payment and leaves out the
    // BOLETO text still set in orderPayment. The card name is longer than its column on purpose:
    // it is cut after CREDITO so that 2.000,00 still ends in column 48.
    o.payments = {{QStringLiteral("DINHEIRO"), m("1750")}, {QStringLiteral("CARTAO DE CREDITO MASTERCARD PARCELADO"), m("2000")}};
    // 3742.35 - 42.35 gives the total of 3700, and the payments of 1750 + 2000 give the 3.750,00
    // received, which leaves 50 in change.
    o.discount = m("42.35");
    o.total = m("3700");
    o.change = m("50");
    o.observation = QStringLiteral("ENTREGAR A TARDE");
    // This id equals the third setting passed below, so the expected text ends in nine blank feed
    // lines instead of six followed by the signature block.
    o.customerId = 888888;
    QStringList lines;
    PrintReceiptItems(lines, o, {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("888888")});
    // The header is already compared by the barcode layout test, so only what follows it is
    // checked here.
    const QStringList body = lines.mid(kHeader.size());
    const QStringList expected = {
        QStringLiteral("Cod/EAN       Produto    Qtde  Unit     Total"),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("1     ARROZ TIPO 1 5KG     002   25,90    38,85"),
        QStringLiteral("2     FEIJAO CARIOCA 1KG   003   1.234,50 3.703,50"),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("Qtde Produto(s): 005"),
        QStringLiteral("    Vendedor(a): 1 - JOAO VENDEDOR              "),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("    Forma Pagto: 01 - DINHEIRO          1.750,00"),
        QStringLiteral("    Forma Pagto: 02 - CARTAO DE CREDITO 2.000,00"),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("             Total Produto(s):    3.742,35"),
        QStringLiteral("                 Total Descto:       42,35"),
        QStringLiteral("                  Valor Total:    3.700,00"),
        QStringLiteral("               Valor Recebido:    3.750,00"),
        QStringLiteral("                        Troco:       50,00"),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("Obs:"),
        QStringLiteral("ENTREGAR A TARDE"),
        QStringLiteral("------------------------------------------------"),
        QStringLiteral("            Obrigado e Volte Sempre!            "),
        QStringLiteral("            ** EXIJA CUPOM FISCAL **            "),
        QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
        QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
    };
    EXPECT_EQ(body, expected);
}

// Regression: an order saved before its time was kept printed "Hora: - Nro".
TEST(OrderReceipt, aDateLineWithoutATimeLeavesTheHourOut)
{
    ReceiptOrder o = sampleOrder();
    // The shorter line must be centred afresh: its 27 characters leave 21 blanks, 10 of them to
    // the left, against 3 when the time is there.
    o.header.time.clear();
    QStringList lines;
    PrintReceiptHeader(lines, o.header);
    EXPECT_EQ(lines[3], line("          Data:17/05/2024 - Nro: 1234"));
}

TEST(OrderReceipt, returnedGoodsRepeatTheObservation)
{
    ReceiptOrder o = sampleOrder();
    o.items.removeLast();
    o.returnedGoods = {{9, QStringLiteral("7890000000009"), QStringLiteral("CAMISA AZUL"), QStringLiteral("CAMISA"), m("-1"),
                        m("-20"), m("-20")}};
    // The discount of 25 includes the 20 of returned goods, so the receipt splits it: 5,00 as
    // discount and 20,00 as exchange. The other totals still belong to the two-item sample and are
    // not checked.
    o.exchangeValue = m("20");
    o.discount = m("25");
    o.observation = QStringLiteral("TROCA DE TAMANHO");
    QStringList lines;
    PrintReceiptItems(lines, o, barcodeLayout);
    const int troca = int(lines.indexOf(QStringLiteral("---------------------TROCA----------------------")));
    // indexOf answers -1 when the title is absent. The test has to stop then, or the checks below
    // would compare lines at the top of the receipt.
    ASSERT_GT(troca, 0);
    EXPECT_EQ(lines[troca + 1], QStringLiteral("7890000000009 CAMISA A   -001  -20,00   -20,00"));
    EXPECT_EQ(lines[troca + 2], QStringLiteral("Obs: TROCA DE TAMANHO"));
    EXPECT_TRUE(lines.contains(QStringLiteral("                 Total Descto:        5,00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("                  Total Troca:       20,00")));
    // count compares whole lines, so the "Obs: " line under the returned goods does not match. The
    // one hit is the observation's usual place near the end of the receipt.
    EXPECT_EQ(lines.count(QStringLiteral("TROCA DE TAMANHO")), 1);
}

TEST(OrderReceipt, cancelledSaleHasNoItemsNorTotals)
{
    ReceiptOrder o = sampleOrder();
    o.observation = QStringLiteral("DESISTIU");
    QStringList lines;
    // The sample still carries items, seller, payment and totals, so the comparison proves that
    // the cancel flag "S" suppresses them while header, observation and signature remain.
    PrintReceiptItems(lines, o, barcodeLayout, QStringLiteral("S"));
    QStringList expected = kHeader;
    expected << QStringLiteral("             ** VENDA CANCELADA **              ")
             << QStringLiteral("------------------------------------------------") << QStringLiteral("Obs:")
             << QStringLiteral("DESISTIU") << kSignature;
    EXPECT_EQ(lines, expected);
}

TEST(OrderReceipt, emptyPrintEanIsTheBarcodeLayout)
{
    QStringList withEmpty, withZero;
    // The two calls differ in the first setting alone, so any difference between the receipts
    // comes from it.
    PrintReceiptItems(withEmpty, sampleOrder(), {QString(), QStringLiteral("1"), QString()});
    PrintReceiptItems(withZero, sampleOrder(), {QStringLiteral("0"), QStringLiteral("1"), QString()});
    EXPECT_EQ(withEmpty, withZero);
}

} // namespace
