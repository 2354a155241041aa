// The sale screen worked as the cashier works it, in the counter program started by
// RunCounter on a copy of the test shop: items keyed by code, bar code, scale label,
// the price query and the quantity mode, the discount with the supervisor, item
// cancellation, TEF administration and the payments (cash with change, two payments,
// a card through the fake gateway, instalments), on a terminal without a fiscal
// device and on the virtual fiscal printer.
#include "pos/forms/tests/SaleScreenFixture.h"
#include "pos/testsupport/BackOfficeOrders.h"


// With the unit price unlocked, an item takes two entries: the code, then Return on the price
// field. The figures are 25,90 for the rice at its own price plus 8,00 typed over the second
// product's price, 33,90 in total, and 50,00 in cash gives 16,10 back.
TEST_F(SaleScreenTest, ItemsByBarCodeAndCodeThenCashWithChange)
{
    // The script notes what the screen shows in this list while the counter runs, and the list is
    // compared as a whole after run(). A step that is skipped or added shifts the later entries,
    // so a new note must go into the expected list at the same place.
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        // The price is open on this terminal: the item waits on it.
        seen << f->focused() << f->text(QStringLiteral("dbeVlrUnit")) << f->text(QStringLiteral("dbeDescription"));
        // Return on the price accepts the item. Until then it is not in the subtotal, which is why
        // the subtotal is noted after this key and the proposed price before it.
        f->key(QStringLiteral("dbeVlrUnit"), Qt::Key_Return);
        seen << s->rcSubTotal->text() << s->edtCliente->text();
        // By product code, at another price.
        f->press(QStringLiteral("rbCodFiscal"));
        code(QStringLiteral("2"));
        f->type(QStringLiteral("dbeVlrUnit"), QStringLiteral("8,00"));
        f->key(QStringLiteral("dbeVlrUnit"), Qt::Key_Return);
        seen << s->rcSubTotal->text() << ticket(s).last();
        pay(QStringLiteral("50,00"), kCash);
        seen << changeShown;
        leave();
    });
    // The script given to sell plays during run(), so a setting written between the two calls is
    // in force when the sale screen opens. Moved below run(), it would come too late for the price
    // to be open.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_LOCKVALUEUNIT = 'N' WHERE PST_ID = 1"));
    run();
    EXPECT_EQ(seen, QStringList({"dbeVlrUnit", "25,90", "ARROZ 5KG", "25,90", "CONSUMIDOR FINAL", "33,90",
                                 "002 0002 FEIJAO 1KG        1,00 UN   18    8,00         8,00 ", "16,10"}))
        << f->boxes().texts().join('|').toStdString();
    // Each entry is item number, product, quantity, line total and cancelled flag. The fourth part
    // is the total of the line and not the unit price; the two are equal here because the
    // quantities are 1.
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:25.90:N", "2:2:1:8.00:N"}));
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_VLRRECEBIDO, POS_VLRRTROCO"), QStringLiteral("C 33.90 50.00 16.10"));
    EXPECT_EQ(lastSalePayments(), QStringList({"1:50.00"})) << "the value received, the change on the sale";
}

// Five items go through different ways of entry: 25,90 + 15,02 + 24,95 + 25,47 + 8,49 = 99,83. The
// sale is then split into 50,00 in cash and 49,83 by card, so an error in one quantity shows in
// the line, the subtotal and the second payment.
TEST_F(SaleScreenTest, ScaleLabelsWeighedQuantitiesQuantityModeAndTheSearchThenTwoPayments)
{
    QStringList seen;
    // Notes the message boxes raised since the last call as one entry and empties the list, so a
    // box is attributed to the step that raised it. A step without boxes gives an empty string,
    // which is how an accepted input appears in the expected list.
    const auto boxes = [&] {
        seen << f->boxes().texts().join('|');
        f->boxes().clear();
    };
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        // A label names the weighed product: its total gives the quantity.
        code(QStringLiteral("2012300015002"));
        seen << ticket(s).last();
        // The weighed product by its own code waits for the quantity within its limits.
        code(QStringLiteral("123"));
        seen << f->focused();
        // A refused quantity leaves the item waiting in the same field, so the next value can be
        // typed straight over it. 999,01 is one hundredth above the limit of 999,00, then 0 and -1
        // fail the lower bound, and 0,5 is accepted without a box, adding 0,5 x 49,90 = 24,95.
        for (const char* q : {"999,01", "0", "-1", "0,5"}) {
            f->type(QStringLiteral("dbeQtde"), QString::fromLatin1(q));
            f->key(QStringLiteral("dbeQtde"), Qt::Key_Return);
            boxes();
        }
        code(QStringLiteral("7890000000000"));
        boxes();
        // The digits before the last one are those of the label above, whose check digit works out
        // as 2: the odd places add to 7, the even ones to 7 x 3 = 21, and 28 needs 2 to reach 30.
        // Ending in 3, the code gets the same answer as an unknown product.
        code(QStringLiteral("2012300015003")); // a wrong check digit is no label
        boxes();
        // Quantity mode: each item waits for its quantity.
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F11);
        seen << s->StatusBar1->panelText(3);
        code(QStringLiteral("7891000200209"));
        f->type(QStringLiteral("dbeQtde"), QStringLiteral("3"));
        f->key(QStringLiteral("dbeQtde"), Qt::Key_Return);
        // Once the item is in, the panel text is gone and the quantity field is disabled again.
        // The mode has to be switched on anew for a further item, and the beans sold after this go
        // in with quantity 1.
        seen << s->StatusBar1->panelText(3) + "|" + (s->dbeQtde->isEnabled() ? "on" : "off");
        // The price query by a part of the description; the bar code was the last kind used.
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                seen << QString::number(qobject_cast<TFrmSearchProductEcf*>(w)->SearchKind());
                f->choose(QStringLiteral("rgTypeSearch"), QStringLiteral("Descrição"));
                f->type(QStringLiteral("edtSeachProduct"), QStringLiteral("feij"));
                f->key(QStringLiteral("edtSeachProduct"), Qt::Key_Return);
                seen << f->text(QStringLiteral("lblDescription"));
                // Return on the grid row closes the query and puts the product's bar code into the
                // code field. Nothing is sold yet; the Return on the code field further down adds
                // the item.
                f->key(QStringLiteral("dbgDados"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F9);
        seen << f->text(QStringLiteral("dbeCodigoProduto"));
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_Return);
        seen << s->rcSubTotal->text();
        // Two payments: the first leaves a balance the received value is filled with.
        pay(QStringLiteral("50,00"), kCash);
        // After 50,00 of 99,83 the received field already holds the remaining 49,83. The second
        // payment relies on this: it picks the card and presses Return without typing an amount.
        seen << s->edtSaldoDevedor->text() << f->text(QStringLiteral("dbeVlrRecebido"));
        boxes();
        chooseMethod(kCard);
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        boxes();
        leave();
    });
    // Sets the stored search kind before the program starts, so the result does not depend on what
    // the copied ini file holds. With S the dialog opens on kind 0; choosing the description
    // search writes N back, which is checked at the end.
    IniFile(ProgramFile(QStringLiteral("Pelvan.ini"))).writeString(QStringLiteral("SETTING"), QStringLiteral("SEARCH"),
                                                                  QStringLiteral("S"));
    run();
    EXPECT_EQ(seen, QStringList({"002 0003 PICANHA           0,30 KG   18   49,90        15,02 ", "dbeQtde",
                                 "Quantidade máxima permitidade: 999,00", "A Quantidade deve ser maior que zero!",
                                 "A Quantidade deve ser maior que zero!", "", "Produto não encontrado !",
                                 "Produto não encontrado !", " Entrada de Quantidade ", "|off", "0",
                                 "FEIJAO CARIOCA 1KG",
                                 "7891000200209", "99,83", "0,00", "49,83", "Deseja Finalizar Venda ?", ""}));
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:25.90:N", "2:3:0.301:15.02:N", "3:3:0.5:24.95:N", "4:2:3:25.47:N",
                                            "5:2:1:8.49:N"}));
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_VLRRECEBIDO, POS_VLRRTROCO"), QStringLiteral("C 99.83 99.83 0.00"));
    EXPECT_EQ(lastSalePayments(), QStringList({"1:50.00", "3:49.83"}));
    EXPECT_EQ(IniFile(ProgramFile(QStringLiteral("Pelvan.ini"))).readString(QStringLiteral("SETTING"), QStringLiteral("SEARCH")),
              QStringLiteral("N"))
        << "the description search is the one preselected next time";
}

// Three items are entered and the third is cancelled, leaving 25,90 + 8,49 = 34,39. A discount of
// 4,39 then brings the amount to pay down to 30,00, while the sale keeps 34,39 as its total and
// the discount in a column of its own.
TEST_F(SaleScreenTest, CancelledItemsAndTheDiscountWithTheSupervisor)
{
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        code(QStringLiteral("7891000200209"));
        code(QStringLiteral("7891000100103"));
        cancelItem(3);
        seen << ticket(s).last() << s->rcSubTotal->text();
        // The discount: a wrong password, then the supervisor's.
        for (const char* password : {"9999", kSupervisorPassword})
            answerPassword(password);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F7);
        // Refused, the panels stay as the discount left them.
        seen << f->boxes().texts().join('|') << QString::number(s->pnHeader->isEnabled()) + QString::number(s->pnValue->isEnabled());
        f->boxes().clear();
        f->key(QStringLiteral("dbeDescontoTotal"), Qt::Key_F7);
        seen << f->focused();
        // One cent above the subtotal of 34,39, the smallest amount the check refuses. The field
        // keeps the focus of the entry, so the valid 4,39 is typed over it without asking for the
        // supervisor again.
        f->type(QStringLiteral("dbeDescontoTotal"), QStringLiteral("34,40"));
        f->key(QStringLiteral("dbeDescontoTotal"), Qt::Key_Return);
        seen << f->boxes().texts().join('|');
        f->boxes().clear();
        f->type(QStringLiteral("dbeDescontoTotal"), QStringLiteral("4,39"));
        // This only prepares the answer to the payment method dialog. The dialog comes up later,
        // at the Return on the received value, so the call can stand before the discount is
        // confirmed.
        chooseMethod(kCash);
        f->key(QStringLiteral("dbeDescontoTotal"), Qt::Key_Return);
        seen << f->text(QStringLiteral("dbeVlrRecebido"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"003 0001 Item (03) Canc    1,00 UN   18  -25,90       -25,90 ", "34,39",
                                 "Senha de Supervisor Inválida!", "01", "dbeDescontoTotal",
                                 "Valor do Desconto não deve ser maior que o SubTotal", "30,00"}))
        << f->dialogs().join('|').toStdString();
    // A cancelled item stays in the sale as two rows with the same number, 25.90 and -25.90, both
    // flagged S. They add up to zero, and the numbering of the items is not closed up.
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:25.90:N", "2:2:1:8.49:N", "3:1:1:25.90:S", "3:1:1:-25.90:S"}));
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_VLRRECEBIDO"),
              QStringLiteral("C 34.39 4.39 30.00"));
    // The posting debits the stock of what was sold, not of the cancelled item.
    const DbResult stock = db.query(QStringLiteral("SELECT PRD_ID, SUM(PRS_QTDE) FROM PRODUCTXSTOCK "
                                                   "WHERE POS_ID = (SELECT MAX(POS_ID) FROM POINTSALE) GROUP BY PRD_ID ORDER BY PRD_ID"));
    QStringList debits;
    for (int r = 0; r < stock.rowCount(); ++r)
        debits << stock.value(r, 0).toString() + ":" + QString::number(stock.value(r, 1).toDouble());
    EXPECT_EQ(debits, QStringList({"1:-1", "2:-1"}));
}

namespace {

// The card method on the gateway of the TEF folders under the program folder.
constexpr int kTefCard = 5;

// Adds a card method and a fake gateway to the sale screen fixture and replaces the emission step
// by a double. Tests choose the gateway's answers with gateway.start, run the counter, and then
// compare the sale in the database with the gateway's record and with transmitted.
class CardSaleTest : public SaleScreenTest
{
public:
    void SetUp() override
    {
        // The base fixture goes first because the INSERT below needs its database. The method is
        // inserted with the literal 5, which has to agree with kTefCard, the code the tests type
        // into the payment dialog.
        SaleScreenTest::SetUp();
        clearExchange();
        exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, "
                            "PAY_OUTPUT, PAY_VINCULADO, PAY_TEF) VALUES (5, 'CARTAO TEF', 'A', 1, 0, 5, 'S', 'S', 1)"));
        // The emission the next step of the counter brings, as a double: the vouchers
        // printed and confirmed as it does after its document.
        CounterCommands().transmitSale = [this](const SaleToEmit& sale) {
            transmitted << QString::number(sale.posId);
            FrmEmissorFiscal->Sale().SettleTefVouchers();
            SaleEmissionReport report;
            report.end = EmissionEnd::Emitted;
            return report;
        };
    }
    void TearDown() override
    {
        // The gateway is stopped before its folders are removed, so it is no longer working in
        // them when they go. The base fixture is taken down last, the reverse of SetUp.
        gateway.stop();
        clearExchange();
        SaleScreenTest::TearDown();
    }
    // The exchange folders and the gateway's record start empty in each test.
    static void clearExchange()
    {
        // The results are ignored on purpose: in a first test neither the folder nor the file has
        // to exist, and having nothing to remove is as good as having removed it.
        QDir(ProgramFile(QStringLiteral("TEF_DIAL"))).removeRecursively();
        QFile::remove(ProgramFile(QStringLiteral("registro.txt")));
    }

    // googletest builds a new fixture object for each test, so the gateway and the list below
    // start fresh. Building the gateway gives it no answers; a test does that with start().
    FakeTefGateway gateway{ProgramDir()};
    QStringList transmitted;
};

} // namespace

// Shows how the gateway's answer changes the sale. A withdrawal of 20,00 raises the received value
// to 45,90 and the change to 20,00 but leaves the payment row at 25,90. A discount of 5,00 lowers
// the row and the received value to 20,90 while the total stays 25,90.
TEST_F(CardSaleTest, CardPaymentsThroughTheGateway)
{
    const struct {
        const char* name;
        const char* answer;
        const char* payments;  // the sale's rows afterwards
        const char* sale;      // status, total, discount, received, change
        const char* card;      // brand and kind of the card row
    } cases[] = {
        {"approved", "approved", "5:25.90", "C 25.90 0.00 25.90 0.00", "VISA:C"},
        // The card takes the withdrawal, the change gives it out.
        {"with a withdrawal", "approved+withdrawal", "5:25.90", "C 25.90 0.00 45.90 20.00", "VISA:C"},
        {"with a discount", "approved+discount", "5:20.90", "C 25.90 5.00 20.90 0.00", "VISA:C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop starts the counter several times within one test, so the state left by the
        // previous round has to be renewed here: the termination, the operator's proof in the
        // environment, the captured print and the list of emissions. SetUp runs once for the whole
        // loop and does not do it between cases.
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        PrinterCapture::clear();
        transmitted.clear();
        gateway.start({QString::fromLatin1(c.answer)});
        // The gateway's record is cleared in SetUp and not by this loop, so confirmations are
        // compared with the count taken before the sale: one more than that means this case was
        // confirmed once.
        const qsizetype confirmed = gateway.recordsOf(QStringLiteral("CNF")).size();
        sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
            pay(QStringLiteral("25,90"), kTefCard);
            leave();
        });
        run();
        EXPECT_EQ(lastSalePayments().join(' '), QString::fromLatin1(c.payments)) << f->boxes().texts().join('|').toStdString();
        EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_VLRRECEBIDO, POS_VLRRTROCO"),
                  QString::fromLatin1(c.sale));
        const DbResult card = db.query(QStringLiteral("SELECT PTC_BANDEIRA, PTC_TYPETRANSACATION FROM POINTSALECARD "
                                                      "WHERE POS_ID = (SELECT MAX(POS_ID) FROM POINTSALE)"));
        // An assertion that ends the test, because the next check reads row 0. It also states that
        // one approved transaction leaves exactly one card row.
        ASSERT_EQ(card.rowCount(), 1);
        EXPECT_EQ(card.value(0, 0).toString().trimmed() + ":" + card.value(0, 1).toString().trimmed(), QString::fromLatin1(c.card));
        EXPECT_EQ(transmitted.size(), 1);
        EXPECT_EQ(gateway.recordsOf(QStringLiteral("CNF")).size(), confirmed + 1);
        // Two copies of the voucher on the receipt printer.
        EXPECT_EQ(DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1).commandsNamed(QStringLiteral("cut")).size(), 2);
    }
}

// Three attempts on one sale of 25,90: a denied card, a card for more than the amount due, and an
// approved card whose payment row cannot be written. The last must cancel the sale (status D),
// undo the card with one NCN and send neither a CNF nor the sale to the emission.
TEST_F(CardSaleTest, RefusalsAndAFailedRecordingAfterAnApprovedCard)
{
    // Denied: the dialog closes, nothing is recorded, the sale waits for another payment.
    gateway.start({QStringLiteral("denied"), QStringLiteral("approved")});
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        pay(QStringLiteral("25,90"), kTefCard);
        seen << QString::number(lastSalePayments().size()) << f->focused();
        // TEF while change is due.
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                f->boxes().clear();
                f->type(QStringLiteral("edtCodPayment"), QString::number(kTefCard));
                f->key(QStringLiteral("edtCodPayment"), Qt::Key_Return);
                seen << f->boxes().texts().join('|');
                // Escape leaves the method dialog without a choice, so the sale is still open and
                // unpaid when the trigger is created and the card is tried again.
                f->key(QStringLiteral("edtCodPayment"), Qt::Key_Escape);
            });
        });
        // 30,00 against 25,90 would mean 4,10 of change, and a card payment allows none.
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("30,00"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        // The database refuses the payment after the card was approved.
        exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado'"));
        exec(QStringLiteral("CREATE TRIGGER T_TESTE FOR POINTSALEXPAYMENT BEFORE INSERT AS BEGIN EXCEPTION E_TESTE; END"));
        f->boxes().clear();
        chooseMethod(kTefCard);
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("25,90"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        // Keeps the text before the first carriage return, so the check does not depend on the
        // details that follow it in the same box.
        seen << f->boxes().texts().last().section(QLatin1Char('\r'), 0, 0);
        // The screen closed; the next one brings the idle screen.
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"0", "dbeVlrRecebido", "Forma de Pagto Cartão TEF não permite Troco!", "Venda Cancelada!"}))
        << f->boxes().texts().join('|').toStdString();
    EXPECT_EQ(lastSale("POS_STATUS"), QStringLiteral("D"));
    EXPECT_TRUE(lastSalePayments().isEmpty());
    // One NCN for two transactions: the denied one had nothing to undo, and the approved one was
    // undone when its payment could not be recorded.
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("NCN")).size(), 1) << gateway.records().join('|').toStdString();
    EXPECT_TRUE(gateway.recordsOf(QStringLiteral("CNF")).isEmpty());
    EXPECT_TRUE(transmitted.isEmpty());
}

// The same sale seen from the database and from the printer's journal. The rice is cancelled, 8,49
// remains, 5,00 is paid in cash and the remaining 3,49 by instalments, which also calls for a
// signed slip.
TEST_F(SaleScreenTest, OnTheFiscalPrinterItemsCancellationAndTermPaymentsWithTheSlip)
{
    // The virtual printer has to live until the journal has been read, and its port is needed by
    // the UPDATE below, so it is created before the settings are written and before the counter
    // starts. The clock is set to 10:00 so that the time printed on the coupon is known.
    VirtualFiscalPrinterLine line;
    line.printer().setClock(QDateTime(QDate::currentDate(), QTime(10, 0)), true);
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'E', PST_SATDLL = 0, PST_MODEL = 13, PST_TIMEOUT = '1', "
                        "PST_PORT = :P, PST_MESSAGEFOOTER = 'VOLTE SEMPRE' WHERE PST_ID = 1"),
         {{"P", line.port()}});
    // The instalments are a linked term payment: the customer signs for them.
    exec(QStringLiteral("UPDATE PAYMENT SET PAY_VINCULADO = 'S' WHERE PAY_ID = :P"), {{"P", int(kTerm3)}});
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        code(QStringLiteral("7891000200209"));
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                f->type(QStringLiteral("edtCodigo"), QStringLiteral("1"));
                f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
                f->key(QStringLiteral("dbgCancelItem"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F6);
        // The coupon number is noted while the sale is still open, so it shows that the coupon was
        // opened on the printer with the items and not at the payment.
        seen << s->rcSubTotal->text() << s->Sale().CouponCoo;
        pay(QStringLiteral("5,00"), kCash);
        chooseMethod(kTerm3);
        // No amount is typed: after 5,00 of 8,49 the received field holds the remaining 3,49, and
        // that is what the instalments take.
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"8,49", "1"}));
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:25.90:S", "1:1:1:-25.90:S", "2:2:1:8.49:N"}));
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL, POS_CCF, POS_COO"), QStringLiteral("C 8.49 1 1"));
    // The rows keep the order of payment, cash first. The coupon below lists the 3,49 before the
    // cash, so the two lists are not expected in the same order.
    EXPECT_EQ(lastSalePayments(), QStringList({"1:5.00", "4:3.49"}));
    // The coupon with its cancelled item and its payments grouped, then the slip the
    // customer signs for the instalments.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList journal = line.printer().journal();
    const qsizetype from = journal.indexOf(QStringLiteral("ITEM CODIGO DESCRICAO QTD UN VL UNIT ST VL ITEM"));
    // indexOf gives -1 when the line is missing. Stopping here prints the journal instead of
    // comparing a stretch taken from the wrong place.
    ASSERT_GE(from, 0) << journal.join('\n').toStdString();
    EXPECT_EQ(journal.mid(from, 11), QStringList({"ITEM CODIGO DESCRICAO QTD UN VL UNIT ST VL ITEM", "001 1 ARROZ 5KG",
                                                  "      1,000 UN X 25,90 T01                 25,90", "002 2 FEIJAO 1KG",
                                                  "      1,000 UN X 8,49 T01                   8,49",
                                                  "CANCELAMENTO ITEM 001                     -25,90",
                                                  "SUBTOTAL R$                                 8,49",
                                                  "TOTAL R$                                    8,49",
                                                  "CARTAO DEBITO                               3,49",
                                                  "DINHEIRO                                    5,00", "Val Aprox Tributos R$ 0,00 Fonte: IBPT"}))
        << journal.join('\n').toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("VOLTE SEMPRE")));
    const qsizetype slip = journal.indexOf(QStringLiteral("              RELATORIO GERENCIAL"));
    ASSERT_GE(slip, 0) << journal.join('\n').toStdString();
    EXPECT_EQ(journal.mid(slip + 1, 10), QStringList({"CCF:1             COO:1            ", "                           ",
                                                      "Cliente: CONSUMIDOR FINAL          ", "                           ",
                                                      "                   Total: 3,49", "                           ",
                                                      "     ___________________________________",
                                                      "            Assinatura do Sacado", "Terminal  : 01",
                                                      "------------------------------------------------"}));
    // filter matches a part of a line, so the text around the date and the counters is left free.
    // Finding it once shows that the coupon carries the printer's clock and the numbers stored
    // with the sale.
    EXPECT_EQ(journal.filter(today + QStringLiteral(" 10:00:00        CCF:000001 COO:000001")).size(), 1);
}

// The items come to 25,90 + 8,49 = 34,39, and 40,00 in cash gives 5,61 back. The print must repeat
// the receipt as it stood on the screen before the payment, followed by the summary, with a single
// cut.
TEST_F(SaleScreenTest, ATerminalWithoutFiscalDocumentPrintsTheOnScreenReceipt)
{
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'C', PST_MODEL = 1 WHERE PST_ID = 1"));
    QStringList shown;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        code(QStringLiteral("7891000200209"));
        // The steps of a payment are done one by one here, because the ticket has to be copied
        // between typing the value and the Return that records it. The method dialog comes with
        // that Return, so its answer is prepared in advance.
        chooseMethod(kCash);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("40,00"));
        // What the screen shows just before the payment is recorded.
        shown = ticket(s);
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1);
    QStringList lines;
    for (const QString& l : printed.lines)
        lines << l.trimmed();
    // The screen's receipt as it was, then the payment's summary.
    ASSERT_GE(shown.size(), 12);
    ASSERT_GE(lines.size(), 20);
    QStringList shownTrimmed;
    for (const QString& l : shown.mid(0, 12))
        shownTrimmed << l.trimmed();
    EXPECT_EQ(lines.mid(0, 12), shownTrimmed);
    EXPECT_EQ(lines.mid(12, 8), QStringList({"----------", "Total R$                                             34,39", "",
                                             "DINHEIRO                                                40,00", "----------",
                                             "Soma  R$                                             40,00", "---------",
                                             "Troco R$                                              5,61"}));
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 1);
}

// Runs without the shop or the database: the hook is tried on a plain window of its own. The
// widgets are added in the order in which the focus should travel, so first, second, memo, grid,
// last is also the order the cases rely on.
TEST(SaleKeyHook, EnterAndTheArrowsMoveTheFocusExceptInMemosGridsAndMessageBoxes)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Names the widget so that the cases can find it again with findChild. Adding it to the layout
    // makes it a child of the window, which then owns and deletes it.
    const auto add = [&](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
        return w;
    };
    add(new QLineEdit, "first");
    add(new QLineEdit, "second");
    add(new QPlainTextEdit, "memo");
    add(new QTableWidget(2, 2), "grid");
    add(new QLineEdit, "last");
    window.show();
    window.activateWindow();
    // The keyboard focus exists only in the active window. Without this focusWidget() could be
    // null and the key cases would have nothing to check.
    QApplication::setActiveWindow(&window);
    // The returned object is kept for the whole test. Declared after the window, it is destroyed
    // before the window and its widgets.
    const std::unique_ptr<QObject> hook = InstallSaleKeyHook();
    // Each case sets the focus, sends one key and names the widget that must have the focus
    // afterwards. Where both names are equal the focus must stay: for Tab because the hook takes
    // it, where Qt itself would move on, and in memos and grids because they use the keys
    // themselves.
    const struct {
        const char* name;
        const char* from;
        int key;
        const char* to;
    } cases[] = {
        {"Enter moves on", "first", Qt::Key_Return, "second"},
        {"keypad Enter too", "first", Qt::Key_Enter, "second"},
        {"Down moves on", "first", Qt::Key_Down, "second"},
        {"Up moves back", "second", Qt::Key_Up, "first"},
        {"Tab is swallowed", "first", Qt::Key_Tab, "first"},
        {"a memo keeps Enter", "memo", Qt::Key_Return, "memo"},
        {"a memo keeps the arrows", "memo", Qt::Key_Down, "memo"},
        {"a grid keeps Enter", "grid", Qt::Key_Return, "grid"},
        {"a grid keeps the arrows", "grid", Qt::Key_Up, "grid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* from = window.findChild<QWidget*>(QString::fromLatin1(c.from));
        from->setFocus();
        QTest::keyClick(from, Qt::Key(c.key));
        // Ends the test when there is no focus at all, since the next line would read the name
        // through a null pointer.
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.to));
    }
    // While a dialog that takes the keys itself is open the hook leaves them alone.
    {
        // The pause lasts as long as this object, so the braces mark its end. A line edit does not
        // move the focus on Return by itself, so first keeping the focus shows that the hook did
        // not act; the same key after the block moves on again.
        SaleKeyHookPause pause;
        QWidget* first = window.findChild<QWidget*>(QStringLiteral("first"));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("first"));
    }
    QWidget* first = window.findChild<QWidget*>(QStringLiteral("first"));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("second")) << "the hook is back after the dialog";
    // A message box's keys are its own: its Tab still moves between its buttons.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Aviso"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No,
                    &window);
    box.show();
    box.activateWindow();
    QApplication::setActiveWindow(&box);
    QWidget* yes = box.button(QMessageBox::Yes);
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box.button(QMessageBox::No));
}

// The credit shown is the limit less what is owed, 100 - 150 = -50,00, on a red field. A payment
// method with the limit check then needs the supervisor: the first attempt fails on the password
// and records nothing, the second records 25,90.
TEST_F(SaleScreenTest, TheCustomersAvailableCreditShownAndWeighedWithTheSupervisor)
{
    // A customer with a limit of 100,00 and 150,00 still owed: 50,00 over.
    for (const char* sql : {
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_DOC, "
             "PEO_LIMITCREDIT) VALUES (10, 'ANA PAULA', 'X', '0', 1, 'A', 0, '12345678909', 100)",
             "INSERT INTO CITYXPOINTSALE (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO PEOPLEXPOINTSALE (PEO_ID, PEO_NAME, PEO_DOC, CIT_ID) VALUES (10, 'ANA PAULA', '12345678909', 1)",
             "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, PEO_ID, COP_ID, ACR_VALUE, ACR_STATUS, ACR_DATEVENCTO) "
             "VALUES (1, 10, 1, 150, 'O', CURRENT_DATE + 10)",
             "UPDATE PAYMENT SET PAY_CHECKLIMIT = 'S' WHERE PAY_ID = 4",
         })
        exec(QString::fromLatin1(sql));
    QStringList seen;
    onIdle([&](TFrmSplachCash*) {
        // Queued from the idle screen before F2 opens the sale. The condition passed as last
        // argument holds the script back until the customer's name has arrived, otherwise the
        // fields could be read while still empty.
        onSaleScreen([&](TFrmEmissorFiscal* s) {
            seen << s->edtCliente->text() << s->edtDoc->text() << s->edtLimite->text()
                 << (s->edtLimite->palette().color(QPalette::Base) == QColor(Qt::red) ? "red" : "plain");
            code(QStringLiteral("7891000100103"));
            // The instalments weigh the credit: a wrong password leaves nothing recorded.
            const auto instalments = [&](const char* password) {
                chooseMethod(kTerm3);
                answerPassword(password);
            };
            instalments("9999");
            f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
            // The value is not typed: after F8 the field holds the whole amount of 25,90, as the
            // recorded payment shows.
            f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
            seen << f->boxes().texts().join('|') << QString::number(lastSalePayments().size());
            f->boxes().clear();
            instalments(kSupervisorPassword);
            f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
            seen << f->boxes().texts().join('|');
            leave();
        }, [](TFrmEmissorFiscal* s) { return !s->edtCliente->text().isEmpty(); });
        // The customer search is answered by number. The answer is prepared before F2, which opens
        // the search and does not return until it is closed.
        f->answerSearch(10);
        f->key(QStringLiteral("edtValue"), Qt::Key_F2);
    });
    run();
    EXPECT_EQ(seen, QStringList({"ANA PAULA", "123.456.789-09", "-50,00", "red",
                                 "Deseja Finalizar Venda ?|Valor de venda acima do limite disponivel para o cliente!|"
                                 "Senha de Supervisor Inválida!",
                                 "0", "Deseja Finalizar Venda ?|Valor de venda acima do limite disponivel para o cliente!"}))
        << f->dialogs().join('|').toStdString();
    EXPECT_EQ(lastSale("POS_STATUS, PEO_ID"), QStringLiteral("C 10"));
    EXPECT_EQ(lastSalePayments(), QStringList({"4:25.90"}));
}

// Two orders of different kinds reach the gateway in one run: ADM from the idle screen without a
// sale, then CHQ for a payment. The steps play in the order they were registered, so the first
// approval goes to the administration and the second to the cheque.
TEST_F(CardSaleTest, TefAdministrationAndTheChequeQuery)
{
    // Ctrl+T on the idle screen: the administration on the gateway the clerk picks.
    gateway.start({QStringLiteral("approved"), QStringLiteral("approved")});
    onIdle([&](TFrmSplachCash*) { f->key(QStringLiteral("edtValue"), Qt::Key_T, Qt::ControlModifier); });
    // A cheque query pays the sale.
    exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, "
                        "PAY_OUTPUT, PAY_VINCULADO, PAY_TEF) VALUES (6, 'CHEQUE', 'A', 1, 0, 6, 'S', 'S', 3)"));
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        pay(QStringLiteral("25,90"), 6);
        leave();
    });
    run();
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Ativa [ ADM TEF ] -  DIAL ?")));
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("ADM")).size(), 1) << gateway.records().join('|').toStdString();
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("CHQ")).size(), 1) << gateway.records().join('|').toStdString();
    EXPECT_EQ(lastSale("POS_STATUS"), QStringLiteral("C"));
    EXPECT_EQ(lastSalePayments(), QStringList({"6:25.90"}));
}

// Each wrong entry must give its message and leave the field ready for the next attempt. The sale
// still ends normally: 9.999,00 + 8,49 = 10.007,49, paid as 8,49 and 9.999,00.
TEST_F(SaleScreenTest, BadInputIsRefusedAndTheScreenStaysUsable)
{
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_LOCKVALUEUNIT = 'N' WHERE PST_ID = 1"));
    QStringList seen;
    const auto boxes = [&] {
        seen << f->boxes().texts().join('|');
        f->boxes().clear();
    };
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal* s) {
        // Zero and one cent above the maximum are refused; 9999 is the maximum itself and passes
        // without a box. The item waits on the price through the refusals, so the same product is
        // entered once.
        for (const char* price : {"0", "9999,01", "9999"}) {
            f->type(QStringLiteral("dbeVlrUnit"), QString::fromLatin1(price));
            f->key(QStringLiteral("dbeVlrUnit"), Qt::Key_Return);
            boxes();
        }
        code(QStringLiteral("7891000200209"));
        // The price is open here, so this item waits on it too; Return takes the proposed 8,49.
        f->key(QStringLiteral("dbeVlrUnit"), Qt::Key_Return);
        seen << s->rcSubTotal->text();
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
        // A bar code scanned into the received value, then a value of zero.
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("7891000100103"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        boxes();
        f->type(QStringLiteral("dbeVlrRecebido"), QStringLiteral("0"));
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        boxes();
        // A first payment; the discount is no longer given.
        pay(QStringLiteral("8,49"), kCash);
        boxes();
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_F7);
        boxes();
        seen << f->text(QStringLiteral("dbeVlrRecebido"));
        chooseMethod(kCash);
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"Informe o valor unitário da venda!", "Valor unitário máximo permitidade: 9.999,00", "",
                                 "10.007,49", "Valor Recebido Inválido!",
                                 "Valor Recebido Inválido!|Para Finalizar o Cupom, o Valor Recebido deve ser maior que Zero!",
                                 "Deseja Finalizar Venda ?", "Venda já totalizada, desconto não permitido!", "9.999,00"}));
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:9999.00:N", "2:2:1:8.49:N"}));
    EXPECT_EQ(lastSale("POS_STATUS, POS_VALUETOTGERAL"), QStringLiteral("C 10007.49"));
    // Two payments by the same method stay two rows and are not added together.
    EXPECT_EQ(lastSalePayments(), QStringList({"1:8.49", "1:9999.00"}));
}

// Of 25,90 the card pays 10,00 and the remaining 15,90 may not go to a card again. The gateway has
// a second approval ready, so a second order would go through and raise the CRT count to 2; a
// count of 1 shows the refusal came before the gateway.
TEST_F(CardSaleTest, OneCardOrChequeTransactionPerSale)
{
    gateway.start({QStringLiteral("approved"), QStringLiteral("approved")});
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        pay(QStringLiteral("10,00"), kTefCard);
        seen << lastSalePayments().join(' ');
        // The rest by card again: refused in the dialog, which stays for another method.
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                f->boxes().clear();
                f->type(QStringLiteral("edtCodPayment"), QString::number(kTefCard));
                f->key(QStringLiteral("edtCodPayment"), Qt::Key_Return);
                seen << f->boxes().texts().join('|');
                // Cash is typed into the same dialog, which proves that the refusal left it open.
                // Had it closed, these keys would find no field to go to.
                f->type(QStringLiteral("edtCodPayment"), QString::number(kCash));
                f->key(QStringLiteral("edtCodPayment"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"5:10.00", "Forma de Pagto Cartão TEF / Consulta Cheque só permite uma transação por venda!"}));
    EXPECT_EQ(lastSale("POS_STATUS"), QStringLiteral("C"));
    EXPECT_EQ(lastSalePayments(), QStringList({"5:10.00", "1:15.90"}));
    EXPECT_EQ(gateway.recordsOf(QStringLiteral("CRT")).size(), 1);
}

// A failing query must end in a message and not close the dialog. The cause is then removed while
// the dialog is open, and the same search, repeated without retyping, finds the product.
TEST_F(SaleScreenTest, APriceQueryTheDatabaseRefusesIsShownAndTheDialogStays)
{
    QStringList seen;
    sell(QStringLiteral("7891000100103"), [&](TFrmEmissorFiscal*) {
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                // The statement cannot run while the fiscal operations' code is renamed.
                exec(QStringLiteral("ALTER TABLE CODEFISCOOPERATION ALTER CFO_CODE TO CFO_CODIGO"));
                f->type(QStringLiteral("edtSeachProduct"), QStringLiteral("FEIJ"));
                f->key(QStringLiteral("edtSeachProduct"), Qt::Key_Return);
                // Only the text before the first colon is kept, because what follows it comes with
                // the particular failure. The 1 after it says the dialog is still visible.
                seen << f->boxes().texts().join('|').section(QLatin1Char(':'), 0, 0) << QString::number(w->isVisible());
                // The name is put back inside the handler, before the second Return, so that the
                // repeated search finds the column again.
                exec(QStringLiteral("ALTER TABLE CODEFISCOOPERATION ALTER CFO_CODIGO TO CFO_CODE"));
                f->key(QStringLiteral("edtSeachProduct"), Qt::Key_Return);
                seen << f->text(QStringLiteral("lblDescription"));
                f->key(QStringLiteral("dbgDados"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F9);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_Return);
        // 25,90 for the rice plus 8,49 for the beans brought by the query, paid exactly.
        pay(QStringLiteral("34,39"), kCash);
        leave();
    });
    run();
    EXPECT_EQ(seen, QStringList({"Erro ao pesquisar produtos", "1", "FEIJAO CARIOCA 1KG"}));
    EXPECT_EQ(lastSaleItems(), QStringList({"1:1:1:25.90:N", "2:2:1:8.49:N"}));
}

// The document and the name are entered before the sale and must reach the screen, the receipt
// header and the database. The screen shows the document with its punctuation while the table
// keeps the bare digits, and the name is turned into capitals.
TEST_F(SaleScreenTest, TheBuyersDocumentFromTheIdleScreen)
{
    QStringList seen;
    onIdle([&](TFrmSplachCash*) {
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                // The two numbers differ in the last check digit. For 123456789 the digits work
                // out as 0 and 9, so the one ending in 00 is refused and the one ending in 09
                // accepted. A single box and the focus on the name show that only the first was
                // stopped.
                for (const char* document : {"12345678900", "12345678909"}) {
                    f->type(QStringLiteral("edtDocument"), QString::fromLatin1(document));
                    f->key(QStringLiteral("edtDocument"), Qt::Key_Return);
                }
                seen << f->boxes().texts().join('|') << f->focused();
                f->type(QStringLiteral("edtName"), QStringLiteral("joao da silva"));
                f->key(QStringLiteral("edtName"), Qt::Key_Return);
            });
        });
        onSaleScreen([&](TFrmEmissorFiscal* s) {
            seen << s->edtDoc->text() << s->edtCliente->text();
            f->boxes().clear();
            code(QStringLiteral("7891000100103"));
            // The receipt header's lines of 45 columns.
            seen << ticket(s).at(7) + "|" + ticket(s).at(8);
            pay(QStringLiteral("25,90"), kCash);
            leave();
        }, [](TFrmEmissorFiscal* s) { return !s->edtDoc->text().isEmpty(); });
        f->key(QStringLiteral("edtValue"), Qt::Key_F10);
    });
    run();
    EXPECT_EQ(seen, QStringList({"C.P.F Inválido", "edtName", "123.456.789-09", "JOAO DA SILVA",
                                 QStringLiteral("CNPJ/CPF  : 123.456.789-09").leftJustified(45) + "|" +
                                     QStringLiteral("Consumidor: JOAO DA SILVA").leftJustified(45)}));
    const DbResult doc = db.query(QStringLiteral("SELECT DPS_DOC, DPS_NAME FROM POINTSALEDOC "
                                                 "WHERE POS_ID = (SELECT MAX(POS_ID) FROM POINTSALE)"));
    ASSERT_EQ(doc.rowCount(), 1);
    EXPECT_EQ(doc.value(0, 0).toString().trimmed() + "|" + doc.value(0, 1).toString().trimmed(),
              QStringLiteral("12345678909|JOAO DA SILVA"));
}

// The same import is done twice with only the printer's day changed. The first order becomes a
// sale and is marked as exported; the second meets a printer that still owes the reduction of the
// day before and must leave both the order and the sales table untouched.
TEST_F(SaleScreenTest, AnOrderImportedOnTheFiscalPrinterAndNoneWhileTheZReductionIsDue)
{
    VirtualFiscalPrinterLine line;
    line.printer().setClock(QDateTime(QDate::currentDate(), QTime(10, 0)), true);
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'E', PST_SATDLL = 0, PST_MODEL = 13, PST_TIMEOUT = '1', "
                        "PST_PORT = :P WHERE PST_ID = 1"),
         {{"P", line.port()}});
    SeedBackOfficeOrders(db);
    exec(QStringLiteral("UPDATE ITEMFIGUREAUDITING SET IFG_TRIBECF = 'F'"));
    // Space marks the order under the cursor and the button sends the marked ones to the fiscal
    // printer. The order has to be made before this is called.
    const auto importFirst = [this] {
        importOrders([this] {
            f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
            f->press(QStringLiteral("btnPrintEcf"));
        });
    };
    // Reads the order's export mark from the back office table: S once it has become a sale, N
    // while it still waits.
    const auto exported = [this](int order) {
        return value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", order}}).toString();
    };
    // Two units at 25,90 make 51,80, and the 10 is a percentage: 10 % of 51,80 is the 5,18
    // expected both on the sale and in the printer's journal. The outcome is asserted first
    // because its value, the order number, is used below.
    const OutcomeWith<int> first = MakeOrder(db, {{kRice, "2", "10"}}, kCash);
    ASSERT_TRUE(first.ok()) << first.text().toStdString();
    importFirst();
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Deseja enviar venda(s) marcada(s) para o Emissor Fiscal ?"),
                                               QStringLiteral("Deseja Sair do Ponto de Venda ?")}));
    // The coupon number is taken from the printer itself, so the check does not depend on how many
    // documents it had issued before.
    EXPECT_EQ(lastSale("POS_STATUS, ODS_ID, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_COO"),
              QStringLiteral("C %1 51.80 5.18 %2").arg(first.value).arg(line.printer().coo()));
    EXPECT_EQ(exported(first.value), QStringLiteral("S"));
    const QString journal = line.printer().journal().join('\n');
    EXPECT_TRUE(journal.contains(QStringLiteral("ARROZ TIPO 1 5KG"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("5,18"))) << journal.toStdString();

    // The next day, before its Z reduction: the order stays with the back office and
    // no sale is written.
    line.printer().setClock(QDateTime(QDate::currentDate().addDays(1), QTime(9, 0)), true);
    const OutcomeWith<int> second = MakeOrder(db, {{kBeans, "1"}}, kCash);
    ASSERT_TRUE(second.ok()) << second.text().toStdString();
    // Counted just before the refused import, so the comparison afterwards does not depend on the
    // number of sales already in the copied shop.
    const int sales = value(QStringLiteral("SELECT COUNT(*) FROM POINTSALE")).toInt();
    importFirst();
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Faça a Redução Z para iniciar as Vendas do Dia!")))
        << f->boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POINTSALE")).toInt(), sales);
    EXPECT_EQ(exported(second.value), QStringLiteral("N"));
}
