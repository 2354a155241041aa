/*
 * Drives the TEF event handlers by hand and through a real TEF client talking to a fake gateway,
 * and checks what reaches the printer and the sale screen. The handlers get a terminal kind, the
 * devices and a screen double that records what it is told and answers from fields the tests set.
 * Kind 'S' prints vouchers as plain text on a captured receipt printer and keeps a printer state
 * of its own, while kind 'E' passes the commands on to a virtual fiscal printer and reads the
 * state from it. In the whole runs the order is fixed: card transaction, printing of the pending
 * vouchers, then confirmation.
 */
#include "pos/FiscalDevices.h"
#include "pos/TefSaleEvents.h"

#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/devices/tef/TefAnswer.h"
#include "platform/devices/tef/TefClient.h"
#include "platform/devices/tef/testsupport/FakeTefGateway.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The sale screen's part, recorded; its clock moves only by the pauses.
class RecordingScreen final : public TefSaleScreen
{
public:
    QStringList messages;
    QStringList labels;
    QList<int> pauses;
    QStringList boxes;
    // Panel number and text joined, as in "2:Aguardando: intpos.001"; each call overwrites the
    // last.
    QString status;
    bool enabled = true;
    int fronts = 0;
    QString discountText;
    Money received;
    // One entry per applyTefWithdrawal call, in the order discount, change, total.
    QList<QList<Money>> withdrawals;
    // Milliseconds of simulated time. A handler that waits on clockMs() gets to its end only if it
    // also calls pause(), so the waits cost no real time but a loop without a pause would hang the
    // test.
    qint64 now = 0;
    // What informationBox returns; confirmationBox ignores it and replies Yes.
    int boxAnswer = TefResultOk;

    void showProcessMessage(const QString& text) override { messages << text; }
    void setProcessLabel(const QString& text) override { labels << text; }
    void processEvents() override {}
    void pause(int ms) override
    {
        pauses << ms;
        now += ms;
    }
    qint64 clockMs() const override { return now; }
    int informationBox(const QString& text) override
    {
        boxes << text;
        return boxAnswer;
    }
    int confirmationBox(const QString& text) override
    {
        boxes << text;
        return TefResultYes;
    }
    void setStatusText(int panel, const QString& text) override { status = QString::number(panel) + QLatin1Char(':') + text; }
    void setScreenEnabled(bool on) override { enabled = on; }
    void bringToFront() override { ++fronts; }
    QString totalDiscountText() const override { return discountText; }
    Money saleReceivedValue() const override { return received; }
    void applyTefWithdrawal(Money discount, Money change, Money total) override { withdrawals << QList<Money>{discount, change, total}; }
    bool activateFiscalPrinter() override { return false; }
};

// Builds a gateway answer from its text form, one "field-index = value" per line, so a test can
// state just the fields it needs.
TefAnswer answer(const QString& text)
{
    return TefAnswer(TefFields::parse(text));
}

class SatTerminalTef : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capture is static and outlives a fixture, so output left by an earlier test has to
        // be dropped before this one prints.
        PrinterCapture::clear();
        devices.ACBrPosPrinter1.settings().model = 1;
        // The name after "capture:" is the one printed() takes the output by; the two must stay
        // the same.
        devices.ACBrPosPrinter1.settings().port = QStringLiteral("capture:tef");
        devices.ACBrPosPrinter1.activate();
    }
    // Taking the output also empties the capture, so each call yields just what was printed since
    // the previous one.
    DecodedPrint printed() { return DecodePrinterOutput(PrinterCapture::take(QStringLiteral("tef")), 1); }

    // Declared before tef, as the screen is, because tef is built on both and they must outlive
    // it.
    FiscalDevices devices;
    RecordingScreen screen;
    TefSaleEvents tef{QLatin1Char('S'), devices, screen};
};

} // namespace

TEST_F(SatTerminalTef, TwoVoucherCopiesPrintCutAndPauseAfterTheFirst)
{
    EXPECT_EQ(tef.ACBrTEFDComandaECFImprimeVia(TefReportKind::trVinculado, 1, {QStringLiteral("VIA CLIENTE")}), 1);
    const DecodedPrint first = printed();
    // The voucher text is followed by three lines of two blanks, which feed the paper before the
    // cut.
    EXPECT_EQ(first.lines, QStringList({QStringLiteral("VIA CLIENTE"), QStringLiteral("  "), QStringLiteral("  "),
                                        QStringLiteral("  ")}));
    EXPECT_EQ(first.commandsNamed(QStringLiteral("cut")).size(), 1);
    EXPECT_EQ(screen.messages, QStringList({QStringLiteral(" Destaque a 1 Via ")}));
    EXPECT_EQ(screen.pauses, QList<int>({800}));
    EXPECT_TRUE(tef.TefVouchers.isEmpty());

    EXPECT_EQ(tef.ACBrTEFDComandaECFImprimeVia(TefReportKind::trGerencial, 2, {QStringLiteral("VIA LOJA")}), 1);
    EXPECT_EQ(printed().lines.first(), QStringLiteral("VIA LOJA"));
    EXPECT_EQ(screen.messages.last(), QStringLiteral(" Destaque a 2 Via "));
    // The list accumulates over the test, so a single 800 here means the second copy added no
    // pause.
    EXPECT_EQ(screen.pauses, QList<int>({800}));
    EXPECT_EQ(tef.TefVoucherCount, 2);

    // A printer that is not there: RetornoECF 0 and nothing shown.
    devices.ACBrPosPrinter1.deactivate();
    // With the printer inactive the handler reports the failure through its return value alone,
    // not by an exception or a box.
    EXPECT_EQ(tef.ACBrTEFDComandaECFImprimeVia(TefReportKind::trGerencial, 1, {QStringLiteral("X")}), 0);
    EXPECT_TRUE(screen.boxes.isEmpty());
}

TEST_F(SatTerminalTef, OwnPrinterStateFollowsTheCommands)
{
    // Money units are ten-thousandths: 1205000 / 10000 = 120.50, which the handler writes with a
    // comma and no trailing zero as "120,5".
    screen.received = Money::fromUnits(1205000);
    tef.EcfStateForTef = 1; // a card transaction starts
    // Both lambdas ask the handler afresh at every call, so each expectation sees the effect of
    // the command just before it.
    const auto state = [&] { return tef.ACBrTEFDInfoECF(TefEcfQuestion::ineEstadoECF); };
    const auto subtotal = [&] { return tef.ACBrTEFDInfoECF(TefEcfQuestion::ineSubTotal); };
    EXPECT_EQ(state(), QStringLiteral("V"));
    EXPECT_EQ(subtotal(), QStringLiteral("120,5"));
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeSubTotalizaCupom), 1);
    EXPECT_EQ(state(), QStringLiteral("O"));
    // The second subtotal command, the one that carries a value, is what moves the state from "O"
    // to "P".
    EXPECT_EQ(tef.ACBrTEFDComandaECFSubtotaliza(Money()), 1);
    EXPECT_EQ(state(), QStringLiteral("P"));
    // The screen still holds 120.50 as received; the answer drops to 0 because the state has moved
    // on.
    EXPECT_EQ(subtotal(), QStringLiteral("0"));
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeFechaCupom), 1);
    EXPECT_EQ(state(), QStringLiteral("L"));
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeAbreGerencial), 1);
    EXPECT_EQ(state(), QStringLiteral("R"));
    EXPECT_EQ(tef.ACBrTEFDInfoECF(TefEcfQuestion::ineTotalAPagar), QStringLiteral("0"));
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opePulaLinhas), 1);
    EXPECT_EQ(screen.pauses, QList<int>({200}));
    EXPECT_EQ(tef.ACBrTEFDComandaECFPagamento(QStringLiteral("03"), Money::fromInt(1)), 1);
    EXPECT_EQ(tef.ACBrTEFDComandaECFAbreVinculado(QStringLiteral("1"), QStringLiteral("03"), Money::fromInt(1)), 1);
    // Set directly, without a command, to pin the letter that this number stands for.
    tef.EcfStateForTef = 3;
    EXPECT_EQ(state(), QStringLiteral("O"));
}

TEST_F(SatTerminalTef, MessagesWaitsBlockingAndWithdrawals)
{
    EXPECT_EQ(tef.ACBrTEFDExibeMsg(TefMessageOp::opmOK, QStringLiteral("APROVADA")), TefNoResult);
    EXPECT_TRUE(screen.messages.isEmpty());
    EXPECT_TRUE(screen.boxes.isEmpty());
    tef.TefAdminRunning = true;
    tef.ACBrTEFDExibeMsg(TefMessageOp::opmExibirMsgOperador, QStringLiteral("INSIRA O CARTAO"));
    EXPECT_EQ(screen.messages, QStringList({QStringLiteral("INSIRA O CARTAO")}));

    bool interrupt = false;
    tef.ACBrTEFDAguardaResp(QStringLiteral("intpos.001"), 5, interrupt);
    EXPECT_EQ(screen.status, QStringLiteral("2:Aguardando: intpos.001"));
    EXPECT_FALSE(interrupt);

    // Starts as true so that the false expected below proves the handler wrote it.
    bool handled = true;
    tef.ACBrTEFDBloqueiaMouseTeclado(true, handled);
    EXPECT_FALSE(screen.enabled);
    EXPECT_FALSE(handled);
    tef.ACBrTEFDBloqueiaMouseTeclado(false, handled);
    EXPECT_TRUE(screen.enabled);
    tef.ACBrTEFDRestauraFocoAplicacao(handled);
    EXPECT_EQ(screen.fronts, 1);

    // No fiscal printer here: the cancellation leaves it alone (it is not even active).
    EXPECT_NO_THROW(tef.ACBrTEFDAntesCancelarTransacao(TefAnswer()));

    // Amounts are in cents: 003 is the total, 12000 or 120.00, 708 the change, 2000 or 20.00, and
    // 709 the discount, here zero.
    const TefAnswer withdrawal = answer(QStringLiteral("003-000 = 12000\n708-000 = 2000\n709-000 = 0\n999-999 = 0\n"));
    const TefAnswer second = answer(QStringLiteral("003-000 = 5000\n708-000 = 1000\n709-000 = 100\n999-999 = 0\n"));
    const TefAnswer plain = answer(QStringLiteral("003-000 = 3000\n999-999 = 0\n"));
    // The plain answer has neither 708 nor 709 and must not reach the screen, hence one recorded
    // withdrawal for two answers.
    tef.ACBrTEFDDepoisConfirmarTransacoes({withdrawal, plain});
    ASSERT_EQ(screen.withdrawals.size(), 1);
    EXPECT_EQ(screen.withdrawals[0], (QList<Money>{Money(), Money::fromInt(20), Money::fromInt(120)}));
    tef.ACBrTEFDDepoisConfirmarTransacoes({withdrawal, second});
    // Only the newest entry is compared, and it is the second answer's: 100, 1000 and 5000 cents
    // give 1, 10 and 50.
    EXPECT_EQ(screen.withdrawals.last(), (QList<Money>{Money::fromInt(1), Money::fromInt(10), Money::fromInt(50)}));
}

// The whole run on a SAT terminal: a card transaction at the fake gateway, its
// vouchers printed on the receipt printer, then confirmed.
TEST_F(SatTerminalTef, CardTransactionPrintsItsVouchersOnTheReceiptPrinter)
{
    FakeTefGateway gateway(TestEnv::newDir(QStringLiteral("tef-sat")));
    gateway.start({QStringLiteral("approved+vouchers2")});
    TefClient client(gateway.settings(), tef);
    client.initialize();
    // Puts the terminal's own state at "V" for the card transaction, since no fiscal printer is
    // there to report one.
    tef.EcfStateForTef = 1;
    ASSERT_TRUE(client.CRT(Money::fromInt(40), QStringLiteral("03"), QStringLiteral("77")));
    // Voucher copies are counted from here, so the 2 expected below comes from this printing
    // alone.
    tef.TefVoucherCount = 0;
    client.ImprimirTransacoesPendentes();
    tef.EcfStateForTef = 0;
    // Confirms by sale document; "77" must match the document handed to CRT above.
    client.ConfirmarTransacoesPendentes([](const TefAnswer& a) { return a.saleDocument == QLatin1String("77"); });
    const DecodedPrint out = printed();
    EXPECT_EQ(out.commandsNamed(QStringLiteral("cut")).size(), 2);
    EXPECT_TRUE(out.lines.contains(QStringLiteral("VIA CLIENTE")));
    EXPECT_TRUE(out.lines.contains(QStringLiteral("VIA ESTABELECIMENTO")));
    EXPECT_EQ(tef.TefVoucherCount, 2);
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("CNF")).size(), 1);
}

namespace {

class EcfTerminalTef : public ::testing::Test
{
protected:
    void SetUp() override
    {
        line.printer().setClock(QDateTime(QDate(2024, 1, 5), QTime(10, 0)), true);
        FiscalPrinter& ecf = devices.AcbrEcf;
        ecf.settings().model = ecfEpson;
        // The driver reaches the virtual printer through this port, which is why line is declared
        // ahead of the devices and destroyed after them.
        ecf.settings().line.port = line.port();
        ecf.settings().timeoutSeconds = 1;
        ecf.activate();
    }
    void openSale()
    {
        FiscalPrinter& ecf = devices.AcbrEcf;
        ecf.AbreCupom();
        // Two units at 15.00 make a 30.00 sale, the amount the tests below pay.
        ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("T01"), Money::fromInt(2), Money::fromInt(15));
    }

    VirtualFiscalPrinterLine line;
    FiscalDevices devices;
    RecordingScreen screen;
    TefSaleEvents tef{QLatin1Char('E'), devices, screen};
};

} // namespace

TEST_F(EcfTerminalTef, HandlersDriveThePrinter)
{
    openSale();
    screen.discountText = QStringLiteral("1,50");
    EXPECT_EQ(tef.ACBrTEFDInfoECF(TefEcfQuestion::ineEstadoECF), QStringLiteral("V"));
    // The screen's discount text is added to the printer's subtotal: 30.00 + 1.50 = 31.50, written
    // "31,5".
    EXPECT_EQ(tef.ACBrTEFDInfoECF(TefEcfQuestion::ineSubTotal), QStringLiteral("31,5"));
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeSubTotalizaCupom), 1);
    EXPECT_EQ(tef.ACBrTEFDInfoECF(TefEcfQuestion::ineEstadoECF), QStringLiteral("P"));
    // The 30.00 paid covers the coupon, which lets the closing that follows succeed and the
    // printer return to "L".
    EXPECT_EQ(tef.ACBrTEFDComandaECFPagamento(QStringLiteral("03"), Money::fromInt(30)), 1);
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeFechaCupom), 1);
    EXPECT_EQ(tef.ACBrTEFDInfoECF(TefEcfQuestion::ineEstadoECF), QStringLiteral("L"));
    EXPECT_EQ(tef.ACBrTEFDComandaECFAbreVinculado(QStringLiteral("1"), QStringLiteral("03"), Money::fromInt(30)), 1);
    EXPECT_EQ(tef.ACBrTEFDComandaECFImprimeVia(TefReportKind::trVinculado, 1, {QStringLiteral("COMPROVANTE"), QStringLiteral("NSU 1")}), 1);
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opePulaLinhas), 1);
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeFechaVinculado), 1);
    // A copy of the journal taken before the refused closing below.
    const QStringList journal = line.printer().journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("COMPROVANTE")));
    EXPECT_TRUE(journal.contains(QStringLiteral("<corte parcial>")));
    EXPECT_TRUE(journal.contains(QStringLiteral("Velthora Sistema de Gestão")));
    // The printer refuses a closing out of its state: RetornoECF 0, no box.
    EXPECT_EQ(tef.ACBrTEFDComandaECF(TefEcfOp::opeFechaCupom), 0);
    EXPECT_TRUE(screen.boxes.isEmpty());
}

TEST_F(EcfTerminalTef, TearOffCountsDownThreeSecondsWithoutAModalResult)
{
    EXPECT_EQ(tef.ACBrTEFDExibeMsg(TefMessageOp::opmDestaqueVia, QStringLiteral("Destaque a 1ª Via")), TefNoResult);
    EXPECT_EQ(screen.messages, QStringList({QStringLiteral("Destaque a 1ª Via")}));
    ASSERT_FALSE(screen.labels.isEmpty());
    EXPECT_EQ(screen.labels.first(), QStringLiteral("Destaque a 1ª Via 3"));
    EXPECT_EQ(screen.labels.last(), QStringLiteral("Destaque a 1ª Via 0"));
    // The fake clock moves only by pauses, so this is the total the countdown waited through the
    // screen.
    EXPECT_EQ(screen.now, 3000);
    screen.boxAnswer = TefResultOk;
    EXPECT_EQ(tef.ACBrTEFDExibeMsg(TefMessageOp::opmOK, QStringLiteral("APROVADA")), TefResultOk);
    EXPECT_EQ(tef.ACBrTEFDExibeMsg(TefMessageOp::opmYesNo, QStringLiteral("Tentar?")), TefResultYes);
    EXPECT_EQ(screen.boxes, QStringList({QStringLiteral("APROVADA"), QStringLiteral("Tentar?")}));
}

TEST_F(EcfTerminalTef, BeforeACancellationThePrinterIsPutBackInOrder)
{
    openSale();
    tef.ACBrTEFDAntesCancelarTransacao(TefAnswer());
    EXPECT_EQ(line.printer().state(), FiscalPrinterState::estLivre);
    EXPECT_TRUE(line.printer().journal().contains(QStringLiteral("             CUPOM FISCAL CANCELADO")));
    // Second case: an open management report instead of an open sale must also end with the
    // printer free.
    devices.AcbrEcf.AbreRelatorioGerencial();
    tef.ACBrTEFDAntesCancelarTransacao(TefAnswer());
    EXPECT_EQ(line.printer().state(), FiscalPrinterState::estLivre);
}

// The whole run on a fiscal-printer terminal: the vouchers go to a linked coupon.
TEST_F(EcfTerminalTef, CardTransactionPrintsALinkedCoupon)
{
    openSale();
    FiscalPrinter& ecf = devices.AcbrEcf;
    // The sale has to be subtotalled, paid and closed first, because the linked coupon refers to a
    // finished coupon and its payment.
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento(QStringLiteral("03"), Money::fromInt(30), QString(), true);
    ecf.FechaCupom();
    FakeTefGateway gateway(TestEnv::newDir(QStringLiteral("tef-ecf")));
    gateway.start({QStringLiteral("approved")});
    TefClient client(gateway.settings(), tef);
    client.initialize();
    // Drops the sale's own lines, so what the journal holds afterwards comes from the TEF run.
    line.printer().clearJournal();
    // Amount, payment code and coupon number repeat those of the coupon just closed.
    ASSERT_TRUE(client.CRT(Money::fromInt(30), QStringLiteral("03"), ecf.NumCOO()));
    client.ImprimirTransacoesPendentes();
    client.ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
    const QStringList journal = line.printer().journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("         COMPROVANTE CREDITO OU DEBITO"))) << journal.join('\n');
    // The single voucher text is printed twice on the linked coupon, once per copy.
    EXPECT_EQ(journal.filter(QStringLiteral("VIA UNICA")).size(), 2);
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("CNF")).size(), 1);
    EXPECT_EQ(screen.labels.size(), 15); // the tear-off countdown between the two copies
}
