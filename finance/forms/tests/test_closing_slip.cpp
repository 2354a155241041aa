// The closing slip of a closed cash day: its 48 columns against the golden text, the
// same text on a captured receipt printer with one cut of the maker's, and the page
// report read back from its PDF.
#include "finance/CashDay.h"
#include "finance/ClosingSlip.h"
#include "finance/ClosingSlipReport.h"
#include "finance/forms/ClosingSlipPrint.h"
#include "finance/tests/FinanceShop.h"

#include "core/base/Config.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "sales/ReceiptPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace financetest;

namespace {

// Reads a golden text as lines. A file that cannot be opened comes back as one line of message
// rather than an empty list, so the comparison fails and its output shows the cause.
QStringList golden(const char* name)
{
    QFile f(QStringLiteral(TIVRA_FINANCE_FORMS_TEST_DIR "/golden/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing golden file")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A text ending in a newline splits into one piece too many: "a\nb\n" gives three. Only that
    // last empty piece goes, so blank lines inside the slip are still compared.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// CARLOS sold through two orders (one of 10.000,00, so the day's cash runs past it) and at the counter by card; ANA
// through one order; a title of an invoice without its own form; a goods exchange,
// a supply and a withdrawal. The day is closed.
class ClosingSlipTest : public FinanceShop
{
protected:
    // The sales and movements go in first and the day is closed last, because the slip reads
    // closed money. A failed ASSERT in here also keeps the test body from running on a half-built
    // day.
    void SetUp() override
    {
        FinanceShop::SetUp();
        exec("UPDATE COMPANY SET COP_ADDRESS = 'RUA DAS FLORES', COP_NUMBER = '120', COP_NEIGHBOR = 'CENTRO', "
             "COP_CEP = '80010000', COP_TELEPHONE1 = '4133334444' WHERE COP_ID = 1");
        exec("INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS, USU_ECF) VALUES (2, 'ANA VENDEDORA', 1, 'A', 0)");
        order(10);
        order(11);
        order(12);
        exec("UPDATE ORDERSALE SET SLM_ID = 2 WHERE ODS_ID = 12");
        invoice(20, 2001);
        sale(30);
        // The cash line of the slip adds what was received: 100,00 + 55,50 + 10.000,00 + 45,00 =
        // 10.200,50. Title 2 has no payment form (payment = 0) and still counts as cash, with its
        // 55,50 received and not its value of 50,00.
        title({.id = 1, .value = "100.00", .order = 10, .received = "100.00", .paidDaysAgo = 0});
        title({.id = 2, .value = "50.00", .invoice = 20, .payment = 0, .received = "55.50", .paidDaysAgo = 0});
        title({.id = 3, .value = "10000.00", .order = 11, .received = "10000.00", .paidDaysAgo = 0});
        // Value and receipt differ on purpose of the check: the slip shows this card title at its
        // value of 80,00, not at the 70,00 received.
        title({.id = 4, .value = "80.00", .sale = 30, .payment = kCard, .received = "70.00", .paidDaysAgo = 0});
        title({.id = 5, .value = "45.00", .order = 12, .received = "45.00", .paidDaysAgo = 0});
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA', 'A', CURRENT_DATE)");
        exec("INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, TPT_ID, ODB_NUMBER, "
             "ODB_VALUETOTGERAL) VALUES (3, 1, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, 1, '3', 25)");
        order(13);
        // The link to purchase 3 turns order 13 into the exchange, listed as one TROCA of 25,00.
        // It has no title, so it adds nothing to the cash or to the sales of CARLOS.
        exec("UPDATE ORDERSALE SET ODB_ID = 3, ODS_DATE = CURRENT_DATE WHERE ODS_ID = 13");
        finance::CashDay cash(db, kMaria);
        // 'C' is the supply and 'D' the withdrawal; the report shows them as REFORCO 50,00 and
        // SANGRIA -20,00, with a sum of 30,00.
        ASSERT_TRUE(cash.PostCashMovement(today(), 'C', "troco", Money::fromInt(50)).ok());
        ASSERT_TRUE(cash.PostCashMovement(today(), 'D', "lanche", Money::fromInt(20)).ok());
        ASSERT_TRUE(cash.Close(today(), 0).ok());
    }

    // The print time is a fixed text so that the golden file can hold it as it is; the day is the
    // one part that moves, and expected() puts it in.
    finance::ClosingSlipHeader header()
    {
        finance::ClosingSlipHeader h;
        h.day = today();
        h.company = finance::LoadSlipCompany(db, kCompany);
        h.login = QStringLiteral("MARIA");
        h.printedAt = QStringLiteral("28/12/2026 18:30:00");
        return h;
    }

    // The golden text with the day of the test in its date line.
    QStringList expected()
    {
        QStringList lines = golden("closing_slip.txt");
        for (QString& line : lines)
            line.replace(QStringLiteral("DD/MM/YYYY"), today().toString(QStringLiteral("dd/MM/yyyy")));
        return lines;
    }
};

TEST_F(ClosingSlipTest, TheSlipMatchesTheGoldenText)
{
    const finance::ClosingSlipData data = finance::LoadClosingSlip(db, today());
    ASSERT_EQ(data.money.size(), 5);
    EXPECT_EQ(data.salesmen.size(), 2);
    const QStringList lines = finance::ClosingSlipLines(data, header());
    EXPECT_EQ(lines, expected()) << lines.join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(finance::LoadClosingSlip(db, today().addDays(-1)).isEmpty()) << "a day without closed money";
}

TEST_F(ClosingSlipTest, TheReceiptPrinterGetsTheSlipOnceAndOneCutOfItsMaker)
{
    // The makers are spelled in mixed case, as a configuration may hold them. A model of 0 skips
    // the decoder and leaves the checks on the raw bytes.
    struct Case {
        const char* maker;
        int model;  // 0: the decoder is not asked
    } cases[] = {{"EPSON", 1}, {"bematech", 4}, {"Diebold", 0}, {"ZEBRA", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        // Each maker starts with an empty capture, otherwise bytes of the one before could be
        // counted as a second slip or cut.
        PrinterCapture::clear();
        Config().PRINTER = QString::fromLatin1(c.maker);
        Config().PRINTPORT = QStringLiteral("capture:slip");
        PrintClosingSlip(nullptr, db, today());
        const QByteArray raw = PrinterCapture::take(QStringLiteral("slip"));
        const QByteArray cut = PaperCutBytes(QString::fromLatin1(c.maker), false);
        EXPECT_TRUE(raw.endsWith(cut)) << raw.right(8).toHex().toStdString();
        // An empty cut passes endsWith by itself, and counting an empty sequence says nothing, so
        // the count is asked only where the maker has cut bytes.
        if (!cut.isEmpty()) {
            EXPECT_EQ(raw.count(cut), 1) << "one cut";
        }
        EXPECT_EQ(raw.count("** FECHAMENTO DE CAIXA **"), 1);
        EXPECT_TRUE(raw.contains("DINHEIRO - [ QTDE: 0,00 ]           10.200,50 \n"));
        // The total of the slip: 80,00 by card + 10.200,50 in cash + 50,00 supplied - 20,00
        // withdrawn = 10.310,50. The exchange of 25,00 stays out of it.
        EXPECT_TRUE(raw.contains("      10.310,50\n"));
        if (c.model) {
            const DecodedPrint printed = DecodePrinterOutput(raw, c.model);
            EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 1);
        }
    }

    // Nothing at all goes to a printer that cannot be activated.
    Config().PRINTER = QStringLiteral("EPSON");
    // A port that cannot be opened must end in exactly one message box. Only the start of its text
    // is compared.
    Config().PRINTPORT = QStringLiteral("/dev/tivra-no-such-port");
    boxes->clear();
    PrintClosingSlip(nullptr, db, today());
    ASSERT_EQ(boxes->count(), 1);
    EXPECT_TRUE(boxes->last().text.startsWith(QStringLiteral("Erro ao Ativar POS"))) << boxes->last().text.toStdString();
    // The configuration outlives this test, so the defaults are put back for the ones that follow.
    Config() = TConfig();
}

TEST_F(ClosingSlipTest, WithoutAPortTheReportReadsBackWithItsGroupAndSubReports)
{
    QTemporaryDir dir;
    ReportPrintSettings pdf;
    pdf.device = ReportDevice::Pdf;
    pdf.fileName = dir.filePath(QStringLiteral("slip.pdf"));
    // The empty port is what sends PrintClosingSlip to the report instead of the receipt printer;
    // the settings passed along then direct it to the PDF.
    Config().PRINTPORT.clear();
    PrintClosingSlip(nullptr, db, today(), pdf);
    const PdfText text = ReadPdfText(pdf.fileName);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    // The texts must appear in this order. CARLOS has three sales, 100,00 + 10.000,00 + 80,00 =
    // 10.180,00, an average of 3.393,33. In the totals line the average column is added up:
    // 3.393,33 + 45,00 = 3.438,33.
    EXPECT_TRUE(text.inOrder({"Fechamento de Caixa", "Operador: MARIA", "Forma de Pagamento", "CARTAO - [ QTDE: 0,00 ] 80,00",
                              "DINHEIRO - [ QTDE: 0,00 ] 10.200,50", "SANGRIA - [ QTDE: 0,00 ] -20,00", "10.310,50",
                              "TROCA - [ QTDE: 1,00 ] 25,00", "25,00", "Vendedor", "ANA VENDEDORA 1,00 45,00 45,00",
                              "CARLOS VENDEDOR 3,00 3.393,33 10.180,00", "Totalizador 4,00 3.438,33 10.225,00", "Descrição",
                              "TROCO REFORCO 50,00", "LANCHE SANGRIA -20,00", "Totalizador 30,00"}))
        << text.allLines().join('\n').toStdString();
}

} // namespace
