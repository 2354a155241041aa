/*
 * Runs the FiscalPrinter driver against a virtual printer at the far end of a pseudo terminal, so
 * a command travels as a frame and comes back as an answer. Results are checked from both ends:
 * the driver's getters, state and exceptions, and the journal the virtual printer kept. The
 * fixture freezes the printer's clock, activates the driver and empties the journal, and sell()
 * supplies the standard coupon that several tests build on. Steps inside a test often depend on
 * the state left by the step before, so their order matters. The final test does without the
 * fixture because it needs activations that fail.
 */
#include "platform/devices/fiscal/FiscalPrinter.h"
#include "platform/devices/fiscal/FiscalPrinterError.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The expected journals carry this moment as "05/01/2024 10:00:00", so changing it means changing
// their header lines too.
const QDateTime kMorning(QDate(2024, 1, 5), QTime(10, 0, 0));

class FiscalPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Frozen, because a clock that moved on by a second would break the journal comparisons.
        line.printer().setClock(kMorning, true);
        ecf.settings().model = ecfDaruma;
        ecf.settings().line.port = line.port();
        // One second, the time a test loses whenever the printer is told to stay silent.
        ecf.settings().timeoutSeconds = 1;
        ecf.activate();
        // Whatever activation may have printed is dropped, so an expected journal starts with the
        // first document of the test.
        line.printer().clearJournal();
    }

    // Sells one complete coupon and leaves the printer free again. The sums are 19,48 + 11,00 +
    // 15,90, less the cancelled 15,90, giving 30,48; the discount of 0,49 brings it to 29,99, and
    // payments of 30,00 leave 0,01 change. A change to any amount here shows up in the expected
    // journal.
    void sell()
    {
        ecf.AbreCupom(QStringLiteral("12345678909"), QStringLiteral("MARIA"));
        // Money counts in ten-thousandths, so 15000 is 1,5 kg and 129900 is 12,99. The product
        // 19,485 is expected as 19,48, not 19,49. The rate is given as a percentage and must be
        // resolved to its code, T01.
        ecf.VendeItem(QStringLiteral("10"), QStringLiteral("PAO FRANCES"), QStringLiteral("18,00"), Money::fromUnits(15000),
                      Money::fromUnits(129900), Money(), QStringLiteral("KG"));
        ecf.VendeItem(QStringLiteral("20"), QStringLiteral("LEITE INTEGRAL"), QStringLiteral("F"), Money::fromInt(2),
                      Money::fromUnits(55000));
        // Here the rate is given by its code, the other accepted form; this is also the item
        // cancelled next, so T02 adds nothing to the total.
        ecf.VendeItem(QStringLiteral("30"), QStringLiteral("CAFE"), QStringLiteral("T02"), Money::fromInt(1),
                      Money::fromUnits(159000));
        ecf.CancelaItemVendido(3);
        // A negative amount is a discount; the journal shows it on its DESCONTO line.
        ecf.SubtotalizaCupom(-Money::fromUnits(4900));
        ecf.EfetuaPagamento(QStringLiteral("01"), Money::fromInt(20));
        // The linked coupon test refers to this payment again, by the same index 03 and the same
        // value of 10,00.
        ecf.EfetuaPagamento(QStringLiteral("03"), Money::fromInt(10), QString(), true);
        ecf.FechaCupom(QStringLiteral("Velthora Sistema de Gestão"));
    }

    // Declared before the driver so that it is destroyed after it: the port still exists and is
    // still served while the driver shuts down.
    VirtualFiscalPrinterLine line;
    FiscalPrinter ecf;
};

} // namespace

TEST_F(FiscalPrinterTest, CouponWithItemCancelAndPaymentsPrintsItsJournal)
{
    sell();
    // The whole journal is compared, so column widths, the centred titles and the empty line that
    // ends a document are covered too.
    EXPECT_EQ(line.printer().journal(),
              QStringList({
                  QStringLiteral("               EMPRESA TESTE LTDA"),
                  QStringLiteral("   CNPJ 11.222.333/0001-81 IE 111.111.111.111"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("05/01/2024 10:00:00        CCF:000001 COO:000001"),
                  QStringLiteral("                  CUPOM FISCAL"),
                  QStringLiteral("CPF/CNPJ consumidor: 12345678909"),
                  QStringLiteral("NOME: MARIA"),
                  QStringLiteral("ITEM CODIGO DESCRICAO QTD UN VL UNIT ST VL ITEM"),
                  QStringLiteral("001 10 PAO FRANCES"),
                  QStringLiteral("      1,500 KG X 12,99 T01                 19,48"),
                  QStringLiteral("002 20 LEITE INTEGRAL"),
                  QStringLiteral("      2,000 UN X 5,50 F                    11,00"),
                  QStringLiteral("003 30 CAFE"),
                  QStringLiteral("      1,000 UN X 15,90 T02                 15,90"),
                  QStringLiteral("CANCELAMENTO ITEM 003                     -15,90"),
                  QStringLiteral("SUBTOTAL R$                                30,48"),
                  QStringLiteral("DESCONTO                                   -0,49"),
                  QStringLiteral("TOTAL R$                                   29,99"),
                  QStringLiteral("DINHEIRO                                   20,00"),
                  QStringLiteral("CARTAO CREDITO                             10,00"),
                  QStringLiteral("TROCO R$                                    0,01"),
                  QStringLiteral("Velthora Sistema de Gestão"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("ECF-IF VIRTUAL 001            FAB:VF000000000001"),
                  QString(),
              }));
    // The getters give the counters without the leading zeros the journal prints.
    EXPECT_EQ(ecf.NumCOO(), QStringLiteral("1"));
    EXPECT_EQ(ecf.NumCCF(), QStringLiteral("1"));
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estLivre);
}

TEST_F(FiscalPrinterTest, LinkedCouponAndManagementReportPrintTheirJournals)
{
    // A linked coupon needs a finished coupon to refer to; this one takes COO 1, so the two
    // documents below get 2 and 3.
    sell();
    line.printer().clearJournal();
    ecf.AbreCupomVinculado(QStringLiteral("1"), QStringLiteral("03"), Money::fromInt(10));
    // The linked coupon stays open for more lines until FechaRelatorio().
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estRelatorio);
    // The line break inside the text must come out as two journal lines.
    ecf.LinhaCupomVinculado(QStringLiteral("COMPROVANTE TEF\nNSU 1001"));
    ecf.FechaRelatorio();
    // One call prints heading, lines and footer, with no separate closing. Both documents advance
    // GNF and COO, while CCF does not appear in their headers.
    ecf.RelatorioGerencial({QStringLiteral("FECHAMENTO DE CAIXA"), QStringLiteral("DINHEIRO 20,00")});
    EXPECT_EQ(line.printer().journal(),
              QStringList({
                  QStringLiteral("               EMPRESA TESTE LTDA"),
                  QStringLiteral("   CNPJ 11.222.333/0001-81 IE 111.111.111.111"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("05/01/2024 10:00:00        GNF:000001 COO:000002"),
                  QStringLiteral("         COMPROVANTE CREDITO OU DEBITO"),
                  QStringLiteral("COO DO CUPOM VINCULADO: 000001             10,00"),
                  QStringLiteral("COMPROVANTE TEF"),
                  QStringLiteral("NSU 1001"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("ECF-IF VIRTUAL 001            FAB:VF000000000001"),
                  QString(),
                  QStringLiteral("               EMPRESA TESTE LTDA"),
                  QStringLiteral("   CNPJ 11.222.333/0001-81 IE 111.111.111.111"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("05/01/2024 10:00:00        GNF:000002 COO:000003"),
                  QStringLiteral("              RELATORIO GERENCIAL"),
                  QStringLiteral("FECHAMENTO DE CAIXA"),
                  QStringLiteral("DINHEIRO 20,00"),
                  QStringLiteral("------------------------------------------------"),
                  QStringLiteral("ECF-IF VIRTUAL 001            FAB:VF000000000001"),
                  QString(),
              }));
    EXPECT_EQ(ecf.NumGNF(), QStringLiteral("2"));
    // The last document is no longer the coupon: it can no longer be cancelled.
    EXPECT_THROW(ecf.CancelaCupom(), FiscalPrinterError);
}

TEST_F(FiscalPrinterTest, CommandsOutOfStateAreRefusedWithThePrintersMessage)
{
    // The cases share one driver and run in this order, each starting from the state the previous
    // refusal left, so they cannot be reordered or run alone.
    const struct {
        const char* name;
        std::function<void(FiscalPrinter&)> command;
        const char* message;
    } cases[] = {
        {"item_without_coupon", [](FiscalPrinter& e) { e.VendeItem("1", "X", "T01", Money::fromInt(1), Money::fromInt(1)); },
         "estado estLivre"},
        {"rate_unknown",
         [](FiscalPrinter& e) {
             // The coupon opened here stays open after the unknown rate is refused, and the next
             // case sells into it.
             e.AbreCupom();
             e.VendeItem("1", "X", "33,00", Money::fromInt(1), Money::fromInt(1));
         },
         "Alíquota não cadastrada"},
        {"payment_unknown",
         [](FiscalPrinter& e) {
             // The item and the subtotal are accepted and only payment 09 is refused, which leaves
             // 1,00 unpaid for the closing case that follows.
             e.VendeItem("1", "X", "T01", Money::fromInt(1), Money::fromInt(1));
             e.SubtotalizaCupom();
             e.EfetuaPagamento("09", Money::fromInt(1));
         },
         "Forma de pagamento não cadastrada: 09"},
        {"closing_short_of_payment", [](FiscalPrinter& e) { e.FechaCupom(); }, "Pagamento insuficiente"},
        {"cancel_an_item_twice",
         [](FiscalPrinter& e) {
             // Clears away the unpaid coupon first, since a new one cannot be opened on top of it.
             e.CancelaCupom();
             e.AbreCupom();
             e.VendeItem("1", "X", "T01", Money::fromInt(1), Money::fromInt(1));
             e.CancelaItemVendido(1);
             e.CancelaItemVendido(1);
         },
         "Item 1 não pode ser cancelado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.command(ecf);
            // Reached only when the printer accepted a command it should have refused.
            ADD_FAILURE() << "carried out";
        } catch (const FiscalPrinterError& e) {
            // Only part of the message is compared, and it is read as UTF-8 because of the
            // accents.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message();
        }
    }
    // The refusal is planted before CorrigeEstadoErro() deals with the coupon the last case left
    // open, and it must still be pending when LeituraX() is called.
    line.printer().failNext(QStringLiteral("LeituraX"), QStringLiteral("Tampa aberta"));
    ecf.CorrigeEstadoErro();
    try {
        ecf.LeituraX();
        ADD_FAILURE() << "read";
    } catch (const FiscalPrinterError& e) {
        // Compared in full, unlike the cases above: the planted text must arrive with nothing
        // added.
        EXPECT_EQ(e.message(), QStringLiteral("Tampa aberta"));
    }
}

TEST_F(FiscalPrinterTest, ZIsRequiredOnANewDayAndBlocksUntilMidnight)
{
    sell();
    // The sale gave 5 January movement, so on the 6th the printer asks for that day's Z before it
    // opens anything.
    line.printer().setClock(kMorning.addDays(1), true);
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estRequerZ);
    EXPECT_THROW(ecf.AbreCupom(), FiscalPrinterError);
    int afterZ = 0;
    // The handler has run by the time ReducaoZ() returns, which is why the count can be checked
    // straight after it.
    ecf.onDepoisReducaoZ = [&] { ++afterZ; };
    ecf.ReducaoZ();
    EXPECT_EQ(afterZ, 1);
    EXPECT_EQ(ecf.NumCRZ(), QStringLiteral("1"));
    // A late Z of yesterday leaves today open.
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estLivre);
    // A sale on the 6th itself makes the next Z the Z of the current day, and that one blocks
    // until midnight.
    sell();
    ecf.ReducaoZ();
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estBloqueada);
    try {
        ecf.AbreCupom();
        ADD_FAILURE() << "opened";
    } catch (const FiscalPrinterError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("bloqueado até as 00:00"))) << e.message();
    }
    // One second into the 7th is enough to lift the block without any further command.
    line.printer().setClock(QDateTime(kMorning.date().addDays(2), QTime(0, 0, 1)), true);
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estLivre);
    EXPECT_EQ(ecf.DataHora(), QDateTime(kMorning.date().addDays(2), QTime(0, 0, 1)));
}

TEST_F(FiscalPrinterTest, EventsAroundTheCoupon)
{
    QStringList events;
    // The handlers append to one list, so the comparison below checks their order as well as their
    // number.
    ecf.onAntesSubtotalizaCupom = [&] { events << QStringLiteral("antes subtotal"); };
    ecf.onDepoisFechaCupom = [&] { events << QStringLiteral("depois fecha"); };
    ecf.onMsgPoucoPapel = [&] { events << QStringLiteral("pouco papel"); };
    // Set before the sale, so the warning comes ahead of the subtotal; it is expected once
    // although many commands follow while paper is low.
    line.printer().setLowPaper(true);
    sell();
    EXPECT_EQ(events, QStringList({QStringLiteral("pouco papel"), QStringLiteral("antes subtotal"), QStringLiteral("depois fecha")}));
}

TEST_F(FiscalPrinterTest, SilentPrinterTimesOutOrIsAskedAgain)
{
    line.printer().silenceNext(QStringLiteral("AbreCupom"));
    EXPECT_THROW(ecf.AbreCupom(), FiscalPrinterError);
    // The silenced request was not carried out either: no coupon is open.
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estLivre);

    ecf.settings().retry = true;
    int asked = 0;
    ecf.onMsgRetentar = [&](const QString& message) {
        EXPECT_TRUE(message.contains(QStringLiteral("não responde")));
        // Agrees to the first two questions and declines the third.
        return ++asked < 3;
    };
    // Two silences mean two questions, both answered yes, and the third sending gets through.
    line.printer().silenceNext(QStringLiteral("AbreCupom"), 2);
    ecf.AbreCupom();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ecf.Estado(), FiscalPrinterState::estVenda);
    // One coupon opened, however often it was asked.
    EXPECT_EQ(ecf.NumCCF(), QStringLiteral("1"));
    // Frees the printer, so that silence is the only reason left for the next opening to fail.
    ecf.CancelaCupom();
    // The count goes on from 2, so the first question here is number 3, the answer is no and the
    // driver gives up with most of the silences unused.
    line.printer().silenceNext(QStringLiteral("AbreCupom"), 5);
    EXPECT_THROW(ecf.AbreCupom(), FiscalPrinterError);
    EXPECT_EQ(asked, 3);
}

TEST(FiscalPrinter, ModelsAndPortsThatCannotServeAreRefused)
{
    VirtualFiscalPrinterLine line;
    // Each row spoils one setting and keeps the others valid, so the message shows which check
    // refused it.
    const struct {
        const char* name;
        int model;
        QString port;
        int timeout;
        const char* message;
    } cases[] = {
        {"no_model", ecfNenhum, line.port(), 1, "Modelo de ECF não definido"},
        {"model_12", ecfFiscNET, line.port(), 1, "Modelo de ECF não definido"},
        {"model_above_13", 14, line.port(), 1, "Modelo de ECF não definido"},
        {"no_port", ecfEpson, QString(), 1, "Porta da impressora fiscal não informada"},
        {"missing_port", ecfEpson, QStringLiteral("/dev/pts/9999"), 1, "Não foi possível abrir a porta"},
        {"no_timeout", ecfEpson, line.port(), 0, "Tempo de espera"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each row, so nothing from a failed activation reaches the next.
        FiscalPrinter ecf;
        ecf.settings().model = c.model;
        ecf.settings().line.port = c.port;
        ecf.settings().timeoutSeconds = c.timeout;
        try {
            ecf.activate();
            ADD_FAILURE() << "activated";
        } catch (const FiscalPrinterError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message();
        }
        EXPECT_FALSE(ecf.isActive());
    }
    // A line where nothing answers.
    PseudoTerminal dead;
    // The port opens normally here, so activation has to fail because no answer arrives within the
    // second, and it must not leave the driver active.
    FiscalPrinter ecf;
    ecf.settings().model = ecfEpson;
    ecf.settings().line.port = dead.path();
    ecf.settings().timeoutSeconds = 1;
    EXPECT_THROW(ecf.activate(), FiscalPrinterError);
    EXPECT_FALSE(ecf.isActive());
}
