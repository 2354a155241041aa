// A SAT terminal's sale paid on the sale screen and emitted as a CF-e by the
// emulated unit: accepted with its extract and drawer, each refusal of the unit
// cancelling the sale with nothing posted, a lost answer found again by its session
// (and one the unit cannot tell), the card vouchers after the extract (a refused
// document's card transaction not confirmed), the extract
// as a report form, and a sale with a cancelled item and a discount
// whose CF-e totals what the customer paid.
#include "pos/forms/SaleEmissionScreen.h"
#include "pos/forms/tests/SaleScreenFixture.h"
#include "pos/testsupport/BackOfficeOrders.h"

#include "core/conexao/SecretProtection.h"
#include "platform/devices/sat/CfeKey.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/devices/tef/testsupport/FakeTefGateway.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"

namespace {

// Compared whole with the box's text, so the carriage return and the 21 spaces before "Venda
// cancelada!" count as much as the words.
const QString kRefusedBox = QStringLiteral("Verifique o arquivo de Log, XML não transmitido. \r") + QString(21, QLatin1Char(' ')) +
                            QStringLiteral("Venda cancelada!");

// Each test scripts the emulated unit through sat, sells on the screen, then checks four traces of
// the last sale: the boxes shown, its database rows, its stored XML and the captured printer
// bytes.
class SatSaleTest : public SaleScreenTest
{
public:
    void SetUp() override
    {
        SaleScreenTest::SetUp();
        sat = std::make_unique<SatEmulatorControl>(TestEnv::newDir(QStringLiteral("emission-sat")));
        sat->reset(true);
        // The software house CNPJ here and the activation code below both come from the emulator's
        // own constants, so the program and the unit agree on them. The code goes into the
        // settings through ProtectSecret, not as plain text.
        IniFile(ProgramFile(QStringLiteral("Zafiranta.ini")))
            .writeString(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"),
                         QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj));
        // An UPDATE that matches no row changes nothing and raises no error, so the row with
        // PST_ID 1 must already be there from the base SetUp.
        exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_SATDLL = 1, PST_SATATIVATION = :A, PST_SATMODELPRINT = 1, "
                            "PST_MESSAGEFOOTER = 'VOLTE SEMPRE' WHERE PST_ID = 1"),
             {{"A", ProtectSecret(QLatin1String(SatEmulatorControl::kActivationCode))}});
        ProvideSaleEmission();
    }
    void TearDown() override
    {
        // The base teardown runs while the emulator still exists; only then is the emulator
        // released and the ECF folder removed, so that no document file is left for the next test
        // to count.
        SaleScreenTest::TearDown();
        sat.reset();
        QDir(ProgramFile(QStringLiteral("ECF"))).removeRecursively();
    }

    // One item scanned and paid in cash, in a new run of the counter.
    void sellRice(const QString& received = QStringLiteral("30,00"))
    {
        // A test may sell several times in one process, so what the previous run left is reset
        // first. With boxes and printer capture emptied, shown() and the captured bytes speak of
        // this sale alone.
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        f->boxes().clear();
        PrinterCapture::clear();
        sell(QStringLiteral("7891000100103"), [this, received](TFrmEmissorFiscal*) {
            pay(received, kCash);
            leave();
        });
        run();
    }
    // The boxes the sale showed, without the questions every sale asks.
    QStringList shown()
    {
        // An uneventful sale gives an empty list. Any other question stays in, which is why the
        // imported order's test expects its transmit question here.
        QStringList boxes = f->boxes().texts();
        boxes.removeAll(QStringLiteral("Deseja Finalizar Venda ?"));
        boxes.removeAll(QStringLiteral("Deseja Sair do Ponto de Venda ?"));
        return boxes;
    }
    // The newest sale is taken to be the one with the highest id; posted() and storedXml() both
    // rest on this, so they must be read before another sale is made.
    int lastPosId() { return value(QStringLiteral("SELECT MAX(POS_ID) FROM POINTSALE")).toInt(); }
    // The sale's posting: active receivables and stock rows.
    QString posted()
    {
        // The result reads "receivables/stock rows": "1/1" for one item sold in a single payment,
        // "0/0" when nothing was posted. Rows with a NULL status are in neither count.
        const QVariantMap p{{"P", lastPosId()}};
        return value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE POS_ID = :P AND ACR_STATUS <> 'I'"), p)
                   .toString() +
               "/" +
               value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE POS_ID = :P AND PRS_STATUS = 'A'"), p).toString();
    }
    // After an accepted sale this is the emitted document, with its key; after a refusal it is
    // what was sent to the unit. A sale with no row gives an empty array.
    QByteArray storedXml()
    {
        return value(QStringLiteral("SELECT PSL_XML FROM POINTSALEXML WHERE POS_ID = :P"), {{"P", lastPosId()}})
            .toString()
            .toUtf8();
    }

    // Made in SetUp and released in TearDown. Faults are set through it before the sale they are
    // meant for.
    std::unique_ptr<SatEmulatorControl> sat;
};

} // namespace

TEST_F(SatSaleTest, AnAcceptedSaleKeepsTheCfeAndPrintsItsExtractOnceWithTheDrawer)
{
    sellRice();
    EXPECT_EQ(shown(), QStringList());
    // lastSale joins the columns with single spaces, in the order asked, and writes an empty
    // column as NULL.
    EXPECT_EQ(lastSale("POS_STATUS, POS_TYPEEQPT, POS_MFEMODEEMISSION, POS_EXPORTED"), QStringLiteral("C S NORMAL S"))
        << "the financial posting took the sale";
    const QString key = lastSale("POS_KEYACCESS");
    EXPECT_TRUE(IsValidCfeKey(key)) << key.toStdString();
    const EmittedCfe cfe = ReadEmittedCfe(storedXml());
    EXPECT_EQ(cfe.key, key);
    // Every %1 takes the same argument, so the three columns must all hold the document's number.
    EXPECT_EQ(lastSale("POS_NUMBER, POS_COO, POS_CCF"), QStringLiteral("%1 %1 %1").arg(cfe.number));
    EXPECT_GT(lastSale("POS_SESSION").toInt(), 0);
    EXPECT_EQ(lastSale("POS_NUMBERSERECF"), cfe.serial);
    EXPECT_EQ(cfe.total.toPlain(2), QStringLiteral("25.90"));
    EXPECT_EQ(cfe.change.toPlain(2), QStringLiteral("4.10"));
    // An assertion that stops the test, since the next line reads the first payment and would run
    // past an empty list.
    ASSERT_EQ(cfe.payments.size(), 1);
    // The document declares what the customer handed over, not the price: 30.00 in cash, less 4.10
    // of change, makes the total of 25.90.
    EXPECT_EQ(cfe.payments[0].means + ":" + cfe.payments[0].value.toPlain(2), QStringLiteral("01:30.00"));
    EXPECT_EQ(posted(), QStringLiteral("1/1"));

    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1);
    const QString text = printed.lines.join('\n');
    // The number is padded with zeros to six digits, so 12 would print as 000012.
    EXPECT_TRUE(text.contains(QStringLiteral("Extrato No. %1").arg(cfe.number, 6, 10, QLatin1Char('0')))) << text.toStdString();
    // The pattern accepts one or more spaces before the amount, so the check does not depend on
    // the width of the column.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +25,90")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Troco R\\$ +4,10"))));
    EXPECT_TRUE(text.contains(QStringLiteral("VOLTE SEMPRE")));
    // The barcode carries the key without its first three characters, the CFe prefix.
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("barcode")),
              QStringList{QStringLiteral("barcode(CODE128,%1)").arg(key.mid(3))});
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("qrcode")), QStringList{QStringLiteral("qrcode(%1)").arg(CfeQrCodeText(cfe))});
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 1);
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("drawer")).size(), 1);
}

TEST_F(SatSaleTest, EachRefusalOfTheUnitCancelsTheSaleAndPostsNothing)
{
    for (const char* code : {"06001", "06002", "06003", "06004", "06005", "06006", "06007", "06008", "06009", "06010",
                             "06098", "06099"}) {
        SCOPED_TRACE(code);
        // The fault is set again on each pass because one request uses it up: in the card test, a
        // second sale goes through with no new setup.
        sat->setup(QStringLiteral("fault.EnviarDadosVenda=") + QLatin1String(code));
        sellRice();
        EXPECT_EQ(shown(), QStringList{kRefusedBox});
        EXPECT_EQ(lastSale("POS_STATUS, POS_EXPORTED, POS_KEYACCESS, POS_SESSION"), QStringLiteral("I N NULL NULL"));
        EXPECT_EQ(posted(), QStringLiteral("0/0")) << "a sale without a document is neither a receivable nor a stock debit";
        EXPECT_FALSE(storedXml().isEmpty()) << "what was sent stays with the sale";
        EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty()) << "nothing printed, the drawer stays shut";
    }
}

// The first sale recovers the whole document by asking for its session, so nothing is shown and
// the stored XML and the sale carry the same key. The second loses that answer too.
TEST_F(SatSaleTest, ALostAnswerIsAskedAgainByItsSession)
{
    // The unit emitted the CF-e; its answer never came back.
    sat->setup(QStringLiteral("lose.EnviarDadosVenda=1"));
    sellRice();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(lastSale("POS_STATUS"), QStringLiteral("C"));
    EXPECT_TRUE(IsValidCfeKey(lastSale("POS_KEYACCESS")));
    EXPECT_EQ(ReadEmittedCfe(storedXml()).key, lastSale("POS_KEYACCESS"));
    EXPECT_EQ(posted(), QStringLiteral("1/1"));

    // Neither the answer nor the session's: the sale stands without the document's
    // data, and the cashier is told.
    sat->setup(QStringLiteral("garble.EnviarDadosVenda=1\nlose.ConsultarNumeroSessao=1"));
    sellRice();
    ASSERT_EQ(shown().size(), 1);
    // Only the beginning is compared, because the session number that follows differs from sale to
    // sale.
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("O SAT não confirmou a emissão do CF-e (sessão ")))
        << shown()[0].toStdString();
    // A missing answer is not a refusal: the unit may have emitted the document, so the sale stays
    // concluded, with the key left NULL.
    EXPECT_EQ(lastSale("POS_STATUS, POS_KEYACCESS"), QStringLiteral("C NULL"));
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty()) << "no extract for a document not known";
}

// Rice at 25.90 and beans at 8.49 make 34.39; less 4.39 that is 30.00. Were the cancelled second
// rice still counted, the gross would be 60.29.
TEST_F(SatSaleTest, ADiscountedSaleDeclaresItsDiscountAndTotalsWhatWasPaid)
{
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        code(QStringLiteral("7891000200209"));
        code(QStringLiteral("7891000100103"));
        // The third item cancelled: it goes into no document.
        cancelItem(3);
        answerPassword(kSupervisorPassword);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F7);
        f->type(QStringLiteral("dbeDescontoTotal"), QStringLiteral("4,39"));
        chooseMethod(kCash);
        f->key(QStringLiteral("dbeDescontoTotal"), Qt::Key_Return);
        // No amount is typed here. Return takes the discounted total as received, hence 30.00 in
        // POS_VLRRECEBIDO and no change.
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_VLRRECEBIDO"), QStringLiteral("C 34.39 4.39 30.00"));
    const EmittedCfe cfe = ReadEmittedCfe(storedXml());
    QStringList items;
    for (const EmittedCfeItem& item : cfe.items)
        items << item.code + ":" + item.productValue.toPlain(2) + ":" + item.itemValue.toPlain(2);
    // The discount spread over the two items sold; the cancelled one is not there.
    Money itemsTotal;
    // Only the sum of the net values is checked, so the test does not fix how the 4.39 is divided
    // between the two items.
    for (const EmittedCfeItem& item : cfe.items)
        itemsTotal += item.itemValue;
    EXPECT_EQ(items.size(), 2) << items.join(' ').toStdString();
    EXPECT_EQ(itemsTotal.toPlain(2), QStringLiteral("30.00")) << items.join(' ').toStdString();
    EXPECT_EQ(cfe.total.toPlain(2), QStringLiteral("30.00"));
    EXPECT_EQ(cfe.change.toPlain(2), QStringLiteral("0.00"));
    ASSERT_EQ(cfe.payments.size(), 1) << "no payment stands for the discount";
    EXPECT_EQ(cfe.payments[0].means + ":" + cfe.payments[0].value.toPlain(2), QStringLiteral("01:30.00"));
    const QString text = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1).lines.join('\n');
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Descontos +-4,39")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +30,00"))));
}

TEST_F(SatSaleTest, WithoutAReceiptPrinterTheExtractIsAReportFormAndNoFileStays)
{
    // This comes after SetUp has provided the emission, so the test counts on these settings being
    // read when the sale is made. With the drawer also off, no printer byte at all is expected at
    // the end.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_SATMODELPRINT = 0, PST_OPENBOX = 'N' WHERE PST_ID = 1"));
    const QString pdf = TestEnv::newDir(QStringLiteral("sat-extract")) + QStringLiteral("/extrato.pdf");
    QStringList codes;
    PdfText text;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        chooseMethod(kCash);
        // The handler is queued before the Return that finishes the sale, because the preview is
        // modal and the sale waits until it is dismissed. Text and barcodes are kept in outer
        // variables to be checked afterwards.
        f->modals().then([&](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            EXPECT_TRUE(preview->savePdfTo(pdf));
            text = ReadPdfText(pdf);
            QString error;
            codes = DecodePdfBarcodes(pdf, 1, &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ModalDriver::dismiss(modal);
        });
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("30,00"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(shown(), QStringList());
    const EmittedCfe cfe = ReadEmittedCfe(storedXml());
    const QString lines = text.allLines().join('\n');
    EXPECT_TRUE(text.inOrder({QStringLiteral("LOJA MODELO"), QStringLiteral("Extrato No. %1").arg(cfe.number, 6, 10, QLatin1Char('0')),
                              QStringLiteral("ARROZ"), QStringLiteral("TOTAL R$ 25,90"), QStringLiteral("Troco R$ 4,10"),
                              QStringLiteral("De olho na nota")}))
        << lines.toStdString();
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-128:") + cfe.key.mid(3))) << codes.join(' ').toStdString();
    EXPECT_TRUE(codes.contains(QStringLiteral("QR-Code:") + CfeQrCodeText(cfe))) << codes.join(' ').toStdString();
    // A folder that does not exist also gives an empty list, so this holds whether the file was
    // removed or never written there.
    EXPECT_TRUE(QDir(ProgramFile(QStringLiteral("ECF"))).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty());
}

TEST_F(SatSaleTest, ACardSalesVouchersFollowTheExtractAndAreConfirmed)
{
    // Clears the files exchanged with the card gateway before the test, so no older record is
    // counted, and after it, so none is left behind.
    const auto clearExchange = [] {
        QDir(ProgramFile(QStringLiteral("TEF_DIAL"))).removeRecursively();
        QFile::remove(ProgramFile(QStringLiteral("registro.txt")));
    };
    clearExchange();
    exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, "
                        "PAY_OUTPUT, PAY_VINCULADO, PAY_TEF) VALUES (5, 'CARTÃO DE CRÉDITO', 'A', 1, 0, 5, 'S', 'S', 1)"));
    FakeTefGateway gateway{ProgramDir()};
    // Same steps as sellRice, but paid with method 5, which exists only in this test, and for the
    // exact price, so there is no change.
    const auto sellByCard = [&] {
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        f->boxes().clear();
        PrinterCapture::clear();
        sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
            pay(QStringLiteral("25,90"), 5);
            leave();
        });
        run();
    };
    // A refused document: the customer is not charged for the cancelled sale.
    gateway.start({QStringLiteral("approved"), QStringLiteral("approved")});
    sat->setup(QStringLiteral("fault.EnviarDadosVenda=06010"));
    sellByCard();
    EXPECT_EQ(shown(), QStringList{kRefusedBox});
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("CNF")).size(), 0);
    // The approval had already been given, so leaving it unconfirmed is not enough: the program
    // must send one NCN to undo it.
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("NCN")).size(), 1);
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty()) << "no voucher for a cancelled sale";

    sellByCard();
    // Counted before the gateway stops and its files are removed. The refused sale added no CNF,
    // so the one expected belongs to this sale.
    const qsizetype confirmed = gateway.recordsOf(QStringLiteral("CNF")).size();
    gateway.stop();
    clearExchange();
    EXPECT_EQ(shown(), QStringList());
    const EmittedCfe cfe = ReadEmittedCfe(storedXml());
    ASSERT_EQ(cfe.payments.size(), 1);
    EXPECT_EQ(cfe.payments[0].means + ":" + cfe.payments[0].value.toPlain(2), QStringLiteral("03:25.90"));
    EXPECT_EQ(confirmed, 1) << "the card transaction is confirmed after the document";
    // The extract with its cut, then the voucher's two copies with theirs, each cut once.
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1);
    const QStringList commands = printed.commandTexts();
    QStringList order;
    // Keeps just the names of the QR code and cut commands, in printing order. The QR code marks
    // the extract, so a voucher printed before it would put a cut first.
    for (const QString& c : commands)
        if (c.startsWith(QLatin1String("qrcode(")) || c.startsWith(QLatin1String("cut(")))
            order << c.section(QLatin1Char('('), 0, 0);
    EXPECT_EQ(order, QStringList({"qrcode", "cut", "cut", "cut"})) << commands.join(' ').toStdString();
}

TEST_F(SatSaleTest, AnImportedOrderDeclaresItsLineDiscountsOnItsItemsAndNoneOnTheSubtotal)
{
    SeedBackOfficeOrders(db);
    const OutcomeWith<int> made = MakeOrder(db, {{kRice, "2", "10"}, {kBeans, "1", "0.50"}}, kCash);
    // The order's id is used in the checks below, so the test stops here if the order was not
    // made.
    ASSERT_TRUE(made.ok()) << made.text().toStdString();
    importOrders([this] {
        // Space marks the order in the grid; the button then transmits what is marked.
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
        f->press(QStringLiteral("btnPrintEcf"));
    });
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja transmitir venda(s) marcada(s) ?")});
    EXPECT_EQ(lastSale("POS_STATUS, ODS_ID, POS_VALUETOTGERAL, POS_VALUEDISCOUNT"),
              QStringLiteral("C %1 60.29 5.68").arg(made.value));
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", made.value}}).toString(),
              QStringLiteral("S"));
    const QByteArray xml = storedXml();
    const EmittedCfe cfe = ReadEmittedCfe(xml);
    QStringList items;
    for (const EmittedCfeItem& item : cfe.items)
        items << item.code + ":" + item.productValue.toPlain(2) + ":" + item.itemValue.toPlain(2);
    // Rice: 2 x 25.90 = 51.80, less 10 per cent (5.18) = 46.62. Beans: 8.49 less the amount 0.50 =
    // 7.99. The discounts add up to 5.68, and 60.29 - 5.68 = 54.61.
    EXPECT_EQ(items, (QStringList{"1:51.80:46.62", "2:8.49:7.99"}));
    EXPECT_EQ(cfe.total.toPlain(2), QStringLiteral("54.61"));
    // The item values already carry the 5.68. Declared again on the subtotal it would be taken off
    // twice, giving 48.93 instead of 54.61.
    EXPECT_FALSE(xml.contains("<vDescSubtot>")) << xml.toStdString();
    ASSERT_EQ(cfe.payments.size(), 1);
    EXPECT_EQ(cfe.payments[0].means + ":" + cfe.payments[0].value.toPlain(2), QStringLiteral("01:54.61"));
}
