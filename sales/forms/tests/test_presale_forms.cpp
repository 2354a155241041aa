// The pre-sale counter screen worked through the form driver on the shop database:
// keying by bar code, scale label and the emulated scale (with its cancel), paying
// in two payments, the receipt on the capture port and its reprint, the refusals that
// leave the screen usable, the supervisor's check on deleting, exchange vouchers made
// and used, and the promotion coupons.
#include "sales/presale/tests/PreSaleFixture.h"

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "platform/ui/ProgramLocale.h"
#include "core/logon/PasswordHash.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/session/Session.h"
#include "core/sql/Sequences.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/testsupport/ScaleEmulator.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/ModalDriver.h"
#include "sales/forms/PreSaleForms.h"
#include "sales/forms/TFrmPreSale.h"
#include "sales/forms/TFrmPreSalePayment.h"
#include "sales/forms/TFrmPromotion.h"
#include "sales/forms/TFrmTradeOf.h"
#include "sales/forms/TFrmTradeQtde.h"
#include "sales/presale/PreSalePrinting.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

namespace presaletest {
namespace {

// Hands over what was printed to the "presale" port since the last call, as text lines. Taking
// empties the port, so a test that prints twice calls this after each print and counts each
// receipt by itself.
QStringList printedLines()
{
    return DecodePrinterOutput(PrinterCapture::take(QStringLiteral("presale")), 1).lines;
}

// One payment typed into the open payment dialog and recorded with "Gravar".
void pay(QWidget* modal, const QString& method, const QString& amount)
{
    // A wrong window ends this helper and not its caller. payAll then still finds the window
    // visible and closes it.
    auto* d = qobject_cast<TFrmPreSalePayment*>(modal);
    ASSERT_NE(d, nullptr) << "not the payment dialog";
    d->edtCodPayment->setText(method);
    d->reVlrRecebido->setText(amount);
    // The click runs the button's handler before it returns, so callers can ask right afterwards
    // whether the payment closed the dialog.
    d->btnPost->click();
}

// The payments given are expected to close the dialog; one left open fails the test
// and is closed, so the screen's modal loop ends.
void payAll(QWidget* modal, std::initializer_list<std::pair<const char*, const char*>> payments)
{
    // Amounts are written as the clerk types them, with a decimal comma. The dialog should close
    // on the last payment of the list, so together they have to cover the total.
    for (const auto& p : payments)
        pay(modal, QString::fromLatin1(p.first), QString::fromUtf8(p.second));
    if (modal->isVisible()) {
        // A failure that does not return, because the dialog must still be dismissed below;
        // otherwise the key press that opened it would not come back.
        ADD_FAILURE() << "the payment dialog stays open";
        ModalDriver::dismiss(modal);
    }
}

// Each test works a newly built screen, logged on as a clerk. Keys go to fields by name through
// `f`, windows are answered by steps queued before the key that opens them, and results are read
// from the grid, the message boxes and the database. `screen` is the same form, for what the
// driver does not offer.
class PreSaleFormTest : public PreSaleFixture
{
protected:
    // Runs once before the tests of this suite, because SetUp creates the form by its class name
    // and needs it registered.
    static void SetUpTestSuite() { RegisterPreSaleForms(); }

    void SetUp() override
    {
        // The base fixture goes first: the update and the session below already work on its
        // database.
        PreSaleFixture::SetUp();
        // User 1 gets a known password, stored as a hash; the deletion test types it into the
        // supervisor's window.
        exec(QStringLiteral("UPDATE USERS SET USU_PASSWORD = :P WHERE USU_ID = 1"),
             {{QStringLiteral("P"), HashPassword(QStringLiteral("SUP1"), 1000)}});
        // The clerk is no supervisor: deleting asks for a supervisor's password.
        CurrentSession().logOn(path, {2, QStringLiteral("JOSE"), QStringLiteral("JOSE SOUZA"), 0}, {kCompany, {}});
        // The session has its user and connection before the form is built further down.
        CurrentSession().setConnection(&db);
        // Releases the fixture's own `boxes`; from here on the tests answer and read message boxes
        // through f->boxes().
        boxes.reset();
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmPreSale"));
        ASSERT_NE(f->form(), nullptr);
        screen = f->as<TFrmPreSale>();
    }
    // The framework calls this even when SetUp stopped at its ASSERT, hence the checks on `f` and
    // `screen`. A test that ended while keying has its pre-sale cancelled first, with Yes as the
    // default answer so that no question holds up the run.
    void TearDown() override
    {
        if (f && screen && screen->counter().Keying()) {
            f->boxes().setDefaultAnswer(mrYes);
            screen->btnCancelClick();
        }
        // The form goes before the session and the database it works on. `screen` points into that
        // form and must not be used after this line.
        f.reset();
        CurrentSession().setConnection(nullptr);
        CurrentSession().clear();
        PreSaleFixture::TearDown();
    }

    // The code followed by Return, as a bar code reader sends it. A bar code, a scale label or a
    // short product code can be given.
    void scanCode(const QString& code)
    {
        f->type(QStringLiteral("dbeCodigoProduto"), code);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_Return);
    }
    int gridRows() const { return screen->dbgProdutos->rowCount(); }
    // A cell without an item reads as empty text, so a missing row fails the comparison instead of
    // crashing the test.
    QString cell(int row, int column) const
    {
        QTableWidgetItem* i = screen->dbgProdutos->item(row, column);
        return i ? i->text() : QString();
    }
    // Return moves from the customer to the salesman and then to the product field, and each move
    // is checked, because a refused entry would keep the focus and send the next keys to the wrong
    // field. A failure ends this helper, not the calling test.
    void chooseCustomer(int customer)
    {
        f->type(QStringLiteral("dbePeop"), QString::number(customer));
        f->key(QStringLiteral("dbePeop"), Qt::Key_Return);
        ASSERT_EQ(f->focused(), QStringLiteral("dbeIdSalesMan")) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        f->type(QStringLiteral("dbeIdSalesMan"), QString::number(kSalesman));
        f->key(QStringLiteral("dbeIdSalesMan"), Qt::Key_Return);
        ASSERT_EQ(f->focused(), QStringLiteral("dbeCodigoProduto"));
    }
    bool waitForScale()
    {
        // Events keep running during the wait, which lets the reads go on. The panel disappearing
        // marks their end; after 20 seconds the wait gives up and returns false.
        return QTest::qWaitFor([this] { return screen->pnScale->isHidden(); }, 20000);
    }
    // F3, one rice, and F8 paid with `method` alone.
    int savedPreSale(int method, int customer = kAna)
    {
        // The payment is a fixed 25,90, the price of the one rice, so the single payment covers
        // the total and the dialog closes. The id is read back from the screen and is 0 when the
        // field holds no number, which callers check with ASSERT_GT.
        f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
        chooseCustomer(customer);
        scanCode(QStringLiteral("7891000100103"));
        // The digits are kept in a byte array that the step below copies, because the step runs
        // after this statement and needs them alive then.
        const QByteArray code = QByteArray::number(method);
        f->modals().then([code](QWidget* m) { payAll(m, {{code.constData(), "25,90"}}); });
        // Queued ahead of F8, since both the payment dialog and the receipt question come up while
        // that key is being handled.
        f->boxes().answer(mrNo); // no receipt
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
        return f->text(QStringLiteral("edtCodigo")).toInt();
    }

    std::unique_ptr<FormDriver> f;
    TFrmPreSale* screen = nullptr;
};

// One pre-sale is followed from the first key to the reprint. Its three items come in by three
// routes and its two payments by two methods, so the counts below tell them apart: 3 items, 2
// payments, 3 receivables.
TEST_F(PreSaleFormTest, aPreSaleKeyedByBarCodeLabelAndScaleIsPaidTwiceStoredAndItsReceiptPrinted)
{
    ScaleEmulator scale;
    // The scale's settings are stored before the first weighed item is scanned. The port is the
    // one the emulator opened, so the emulator has to exist first.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET COP_ID = 1, PST_MODELBALANCE = 2, PST_BDRATBALANCE = '9600', "
                        "PST_DATBTBALANCE = '8', PST_PARITBALANCE = 'none', PST_STPBIBALANCE = 's1', "
                        "PST_HANDSBALANCE = 'Nenhum', PST_PORTBALANCE = :PORT"),
         {{QStringLiteral("PORT"), scale.port()}});

    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    ASSERT_TRUE(screen->counter().Keying()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->focused(), QStringLiteral("dbeCodigoProduto"));
    EXPECT_FALSE(f->isEnabled(QStringLiteral("btnInsert")));
    chooseCustomer(kAna);

    scanCode(QStringLiteral("7891000100103"));
    // This label already carries the price of 15,00 for product 456, so the item is added without
    // the scale.
    scanCode(ScaleLabelFor(456, "15.00"));
    ASSERT_EQ(gridRows(), 2) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cell(0, 2), QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_EQ(cell(1, 5), QStringLiteral("15,00"));

    // A weighed product read on the scale: the screen shows the reads and stays live.
    scale.setAnswers({ScaleEmulator::unstable(), ScaleEmulator::weight(money("1.250"))});
    // The same product keyed by its bare code goes to the scale. The first answer is unstable, so
    // a further read is needed before 1,250 is accepted. The call returns while the reads are
    // running, which is why the panel can be checked next.
    scanCode(QStringLiteral("456"));
    EXPECT_FALSE(screen->pnScale->isHidden()) << "the reads are shown while they run";
    ASSERT_TRUE(waitForScale());
    ASSERT_EQ(gridRows(), 3) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cell(2, 3), QStringLiteral("1,25"));
    EXPECT_EQ(f->focused(), QStringLiteral("dbeCodigoProduto"));
    // The weighed item and the label leave fractions of a cent; the dialog is still
    // paid off in cents below.
    const Money total = *ParseAmount(f->text(QStringLiteral("edtTotalVenda")));
    // With no discount and no voucher the two totals must agree.
    EXPECT_EQ(f->text(QStringLiteral("edtTotlProduto")), f->text(QStringLiteral("edtTotalVenda")));
    // The rice and the label make 25,90 + 15,00 = 40,90, so passing 115,00 shows that the weighed
    // item was charged as well.
    EXPECT_GT(total, money("115.00"));

    // Two payments: 30,00 in cash leaves "Saldo Devedor", the billet pays the rest.
    QString balance;
    // The step runs within the F8 press below and passes the balance out by reference, as the
    // dialog is closed by the time the test compares it.
    f->modals().then([&](QWidget* m) {
        auto* d = qobject_cast<TFrmPreSalePayment*>(m);
        pay(m, QStringLiteral("1"), QStringLiteral("30,00"));
        ASSERT_TRUE(d->isVisible()) << "30,00 does not pay it all";
        EXPECT_FALSE(d->rcSaldoDev->isHidden());
        // The key hint below stays whole once the balance shows.
        QApplication::processEvents();
        EXPECT_TRUE(d->lblHint->isVisible());
        EXPECT_EQ(d->lblHint->text(), QStringLiteral("Desconto Fixo Ctr+F / Desconto em Percentual Ctr+P"));
        // The label must be at least as tall as its text needs at the present width; less would
        // cut off a wrapped line.
        EXPECT_GE(d->lblHint->height(), d->lblHint->heightForWidth(d->lblHint->width()));
        balance = d->rcSaldoDev->text();
        // Paying exactly the balance shown must close the dialog, even though the items' own sum
        // has fractions of a cent.
        pay(m, QStringLiteral("2"), balance);
        if (m->isVisible()) {
            ADD_FAILURE() << "the dialog stays open: " << f->boxes().texts().join(QLatin1Char('|')).toStdString();
            ModalDriver::dismiss(m);
        }
    });
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    // One dialog took both payments; a second one would add a title to this list.
    EXPECT_EQ(f->dialogs(), QStringList{"Pagamento Pré venda"});
    EXPECT_EQ(*ParseAmount(balance), total - money("30.00"));
    const int id = f->text(QStringLiteral("edtCodigo")).toInt();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // No answer was queued for this question. The driver's default answer lets the receipt print,
    // and the lines read below depend on it.
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Deseja imrimir a Pré Venda ?")));
    EXPECT_EQ(storedCount("ITEMORDERSALE", id), 3);
    EXPECT_EQ(storedCount("ORDERSALEXPAYMENT", id), 2);
    EXPECT_EQ(storedCount("ACCOUNTRECEIVABLE", id), 3) << "cash once, the billet in two";
    EXPECT_FALSE(screen->counter().Keying());
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnInsert")));
    const QStringList receipt = printedLines();
    EXPECT_EQ(receipt.filter(QStringLiteral("ARROZ TI")).size(), 1) << receipt.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(receipt.filter(QStringLiteral("** NAO TEM VALOR FISCAL **")).size(), 1);
    // Each payment line says how much was paid in it (they once named the method alone).
    const QStringList paid = receipt.filter(QStringLiteral("Forma Pagto:"));
    // Checked first, because paid[0] and paid[1] are used next.
    ASSERT_EQ(paid.size(), 2) << receipt.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(paid[0].startsWith(QStringLiteral("    Forma Pagto: 01 - DINHEIRO")));
    EXPECT_TRUE(paid[0].endsWith(QStringLiteral(" 30,00"))) << paid[0].toStdString();
    EXPECT_TRUE(paid[1].startsWith(QStringLiteral("    Forma Pagto: 02 - BOLETO")));
    EXPECT_TRUE(paid[1].endsWith(QLatin1Char(' ') + balance)) << paid[1].toStdString();

    // Ctrl+P prints the same receipt again; the grid shows the stored pre-sale.
    ASSERT_TRUE(f->press(QStringLiteral("btnPrint")));
    // The first receipt was already taken from the port, so the single rice line here belongs to
    // the reprint.
    EXPECT_EQ(printedLines().filter(QStringLiteral("ARROZ TI")).size(), 1);
    EXPECT_EQ(gridRows(), 3);
}

// A shop without a receipt printer port: the save goes through and the clerk is told
// that no receipt came out, and why.
TEST_F(PreSaleFormTest, aSaveWithoutAReceiptPortSaysThatNothingWasPrinted)
{
    Config().PRINTPORT.clear();
    // Measured before the save, while the print button is not yet needed, and compared afterwards:
    // showing that button must not make the row of buttons wider.
    const int buttonsWidth = screen->pnBotoes->minimumSizeHint().width();
    const int id = savedPreSale(1);
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen->btnPrint->isVisible());
    EXPECT_EQ(screen->pnBotoes->minimumSizeHint().width(), buttonsWidth)
        << "the button the save shows had its room: no other button is cut";
    // The warning is the only box. The question about printing does not come up, so the No queued
    // by savedPreSale is not asked for.
    EXPECT_EQ(f->boxes().texts(), QStringList{NoReceiptPortText()});
    EXPECT_EQ(f->boxes().last().kind, mkWarning);
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
}

// One pre-sale is kept open through a series of mistakes. After each one the test checks both the
// message and that the screen can still be used, because the next mistake is made on that same
// screen.
TEST_F(PreSaleFormTest, badInputIsExplainedAndTheScreenGoesOn)
{
    ScaleEmulator scale;
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET COP_ID = 1, PST_MODELBALANCE = 2, PST_BDRATBALANCE = '9600', "
                        "PST_DATBTBALANCE = '8', PST_PARITBALANCE = 'none', PST_STPBIBALANCE = 's1', "
                        "PST_HANDSBALANCE = 'Nenhum', PST_PORTBALANCE = :PORT"),
         {{QStringLiteral("PORT"), scale.port()}});
    // Compared at the end, to show that none of the refused steps stored an order.
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);

    // The last code takes a good label and replaces its final digit with 0. It is wrong only as
    // long as that label's own check digit is not 0, so keep this in mind when changing the
    // product or the price.
    const struct {
        const char* name;
        QString code;
    } unknown[] = {
        {"unknown bar code", QStringLiteral("7890000099999")},
        {"label of no product", ScaleLabelFor(4321, "10.00")},
        {"label with a wrong check digit", ScaleLabelFor(456, "15.00").left(12) + QLatin1Char('0')},
    };
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.name);
        // Emptied in each round, so the list holds just the message of the code being tried.
        f->boxes().clear();
        scanCode(u.code);
        EXPECT_EQ(f->boxes().texts(), QStringList{"Produto não encontrado !"});
        EXPECT_EQ(gridRows(), 0);
        EXPECT_EQ(f->focused(), QStringLiteral("dbeCodigoProduto"));
    }

    // A scale that does not answer: the clerk cancels the reads and types the weight.
    scale.setAnswers({ScaleEmulator::silence()});
    // The silent scale keeps the reads going, which leaves the panel open long enough to press its
    // cancel button.
    scanCode(QStringLiteral("456"));
    ASSERT_FALSE(screen->pnScale->isHidden());
    EXPECT_FALSE(f->isEnabled(QStringLiteral("dbeCodigoProduto"))) << "no second item while weighing";
    ASSERT_TRUE(f->press(QStringLiteral("btnCancelScale")));
    // The panel need not vanish within the press itself, so its end is waited for before the focus
    // is checked.
    ASSERT_TRUE(waitForScale());
    EXPECT_EQ(f->focused(), QStringLiteral("dbeQuantidy"));
    f->type(QStringLiteral("dbeQuantidy"), QStringLiteral("0,5"));
    f->key(QStringLiteral("dbeQuantidy"), Qt::Key_Return);
    // The unit price may take the focus after the quantity; Return accepts it. When it does not,
    // the item is already complete.
    if (f->focused() == QStringLiteral("dbcValueUnit"))
        f->key(QStringLiteral("dbcValueUnit"), Qt::Key_Return);
    ASSERT_EQ(gridRows(), 1) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The typed 0,5 is shown with two decimals, as the weight 1,250 is shown as 1,25 in the test
    // before.
    EXPECT_EQ(cell(0, 3), QStringLiteral("0,50"));

    // The payment dialog refuses what it cannot take and stays open; Esc drops the
    // payments and item entry opens again.
    const struct {
        const char* name;
        const char* method;
        const char* amount;
        const char* message;
    } refusals[] = {
        {"nothing received", "1", "0,00", "Informe o Valor Recebido!"},
        {"a negative payment", "1", "-5,00", "Informe o Valor Recebido!"},
        {"change in a method that gives none", "2", "500,00", "troco somente em forma de pagamento à vista"},
        {"an unknown method", "77", "10,00", "Forma de Pagamento não localizado!"},
    };
    // Cleared so that `seen` starts with the first refusal and its places match those of the
    // table.
    f->boxes().clear();
    QStringList seen;
    // The four refusals are tried in one open dialog, so each also proves that the one before left
    // the dialog working. None of them may be recorded, or the payment count checked below would
    // not be 0.
    f->modals().then([&](QWidget* m) {
        for (const auto& r : refusals) {
            pay(m, QString::fromLatin1(r.method), QString::fromLatin1(r.amount));
            EXPECT_TRUE(m->isVisible()) << r.name;
        }
        // Copied before Esc, so that anything said on closing does not mix with the refusals.
        seen = f->boxes().texts();
        QTest::keyClick(m, Qt::Key_Escape);
    });
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    // Guards the loop below, which reads four messages by index. Adding a row to the table means
    // changing both numbers.
    ASSERT_EQ(seen.size(), 4) << seen.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(seen[i].contains(QString::fromUtf8(refusals[i].message))) << refusals[i].name << ": "
                                                                              << seen[i].toStdString();
    EXPECT_EQ(dm->cdsOrderSalexPayment->RecordCount(), 0);
    EXPECT_TRUE(screen->counter().Keying()) << "nothing was saved";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), before);
    EXPECT_TRUE(f->isEnabled(QStringLiteral("dbeCodigoProduto")));
}

// Regression: after a refused save the "Total" box kept the refused save's value and
// stopped following the items, and the next F8 charged it.
TEST_F(PreSaleFormTest, afterARefusedSaveTheTotalFollowsTheItemsAndTheNextF8ChargesThem)
{
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);
    scanCode(QStringLiteral("7891000100103"));
    // The two amounts cover 25,90, so the dialog accepts them and closes. The save then fails: the
    // billet is split into two instalments, and 0,01 cannot give each of them at least 0,01.
    f->modals().then([](QWidget* m) { payAll(m, {{"1", "25,89"}, {"2", "0,01"}}); });
    f->boxes().clear();
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    EXPECT_EQ(f->boxes().texts(),
              QStringList{"O valor R$0,01 não pode ser dividido em 2 parcelas: cada parcela deve ser de no mínimo R$0,01!"});
    ASSERT_TRUE(screen->counter().Keying());
    // After the refusal the box must show the items' total again, which is one rice.
    EXPECT_EQ(f->text(QStringLiteral("edtTotalVenda")), QStringLiteral("25,90"));

    // In a pre-sale that is still being keyed, F3 returns to item entry; it does not start a new
    // one, since the rice stays in the total.
    f->key(QStringLiteral("dbgProdutos"), Qt::Key_F3);
    scanCode(QStringLiteral("7894900011517"));
    // The soft drink adds 8,00 to the 25,90 of the rice.
    EXPECT_EQ(f->text(QStringLiteral("edtTotalVenda")), QStringLiteral("33,90"));
    QString charged;
    f->modals().then([&charged](QWidget* m) {
        // Read before paying, because the payment closes the dialog.
        charged = qobject_cast<TFrmPreSalePayment*>(m)->reTotal->text();
        payAll(m, {{"1", "33,90"}});
    });
    f->boxes().answer(mrNo); // no receipt
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    EXPECT_EQ(charged, QStringLiteral("33,90"));
    const int id = f->text(QStringLiteral("edtCodigo")).toInt();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), {{QStringLiteral("ID"), id}})),
              money("33.90"));
    // The sum would come to 59,80 if the 25,89 and 0,01 of the refused save had been stored along
    // with the 33,90.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID"),
                          {{QStringLiteral("ID"), id}})),
              money("33.90"));
}

// Regression: the "Item" column showed the items' keys (3, 4) instead of their
// places in the pre-sale.
TEST_F(PreSaleFormTest, theItemColumnNumbersTheItemsAndF7DeletesTheOneChosen)
{
    ASSERT_GT(NextSequenceBlock(db, QStringLiteral("IOS_ID"), 40, nullptr), 0); // keys well away from 1, 2
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);
    scanCode(QStringLiteral("7891000100103"));
    scanCode(QStringLiteral("7894900011517"));
    // Rice again on purpose: the deleted soft drink then sits between two equal items, so both the
    // numbers and the names show which row went.
    scanCode(QStringLiteral("7891000100103"));
    ASSERT_EQ(gridRows(), 3) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ((QStringList{cell(0, 0), cell(1, 0), cell(2, 0)}), (QStringList{"1", "2", "3"}));

    // Rows count from 0, so this is the item numbered 2. The question below must name that place,
    // followed by the code and the name.
    screen->dbgProdutos->selectRow(1);
    f->boxes().clear();
    f->key(QStringLiteral("dbgProdutos"), Qt::Key_F7);
    EXPECT_EQ(f->boxes().texts(), QStringList{"Deseja Excluir o Item [2 - 7894900011517 - REFRIGERANTE 2L]"});
    ASSERT_EQ(gridRows(), 2);
    // The last item moves up from 3 to 2, leaving no gap in the numbers.
    EXPECT_EQ((QStringList{cell(0, 0), cell(1, 0)}), (QStringList{"1", "2"}));
    EXPECT_EQ((QStringList{cell(0, 2), cell(1, 2)}), (QStringList{"ARROZ TIPO 1 5KG", "ARROZ TIPO 1 5KG"}));
    f->key(QStringLiteral("dbgProdutos"), Qt::Key_F3);
    scanCode(QStringLiteral("7894900011517"));
    ASSERT_EQ(gridRows(), 3);
    // A new item takes the next free place. Numbering on from the highest number ever given would
    // show 4 here.
    EXPECT_EQ(cell(2, 0), QStringLiteral("3"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("REFRIGERANTE 2L"));
}

TEST_F(PreSaleFormTest, deletingNeedsASupervisorsPasswordAndCancelsThePreSale)
{
    const int id = savedPreSale(kBillet2);
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(f->isEnabled(QStringLiteral("btnDelete")));

    // Builds the step that types a password and confirms it. The pointer is captured as it is,
    // which works because the callers pass string literals.
    const auto supervisor = [](const char* password) {
        return [password](QWidget* m) {
            auto* d = qobject_cast<TFrmPasswordSup*>(m);
            ASSERT_NE(d, nullptr);
            d->edtSenha->setText(QString::fromLatin1(password));
            d->BitBtn1->click();
        };
    };
    // A wrong password must end the attempt there: its message is the only box, so the question
    // about deleting is not reached, and the status stays "O".
    f->boxes().clear();
    f->modals().then(supervisor("ERRADA"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F6);
    EXPECT_EQ(f->boxes().texts(), QStringList{"Senha de Supervisor Inválida!"});
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"), {{QStringLiteral("ID"), id}}),
              QVariant(QStringLiteral("O")));

    f->boxes().clear();
    // The password that SetUp stored for user 1, although the clerk logged on is user 2.
    f->modals().then(supervisor("SUP1"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F6);
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Deseja Excluir esta Pré Venda ?")))
        << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Pré venda cancelada com sucesso!!")));
    // The pre-sale is not removed from the table: its row stays with the status "I". The
    // receivables follow it, and none may be left with another status.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"), {{QStringLiteral("ID"), id}}),
              QVariant(QStringLiteral("I")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID AND ACR_STATUS <> 'I'"),
                    {{QStringLiteral("ID"), id}}),
              0);
    EXPECT_FALSE(f->isEnabled(QStringLiteral("btnDelete")));
}

TEST_F(PreSaleFormTest, aVoucherMadeWhileKeyingGoesWithACancelAndOneMadeAloneIsPrintedAndUsedOnce)
{
    // Ctrl+T while keying: the credit lands in the header; F5 voids that voucher.
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    // For a pre-sale being keyed, the window has to close by itself once the voucher is made. If
    // it does not, the step reports that and closes it, so that the Ctrl+T press can return.
    f->modals().then([](QWidget* m) {
        auto* t = qobject_cast<TFrmTradeOf*>(m);
        ASSERT_NE(t, nullptr);
        t->edtEan->setText(QStringLiteral("7891000100103"));
        t->btnPesquisar->click();
        t->btnGerarTroca->click();
        if (t->isVisible()) {
            ADD_FAILURE() << "the voucher was not made for the pre-sale";
            ModalDriver::dismiss(t);
        }
    });
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(f->dialogs(), QStringList{"Troca de Mercadoria"});
    // The voucher's number is kept, because the cancel below clears the pre-sale while the voucher
    // must still be looked up.
    const int madeHere = f->text(QStringLiteral("dbeDvbId")).toInt();
    ASSERT_GT(madeHere, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->text(QStringLiteral("dbcVlrTotal")), QStringLiteral("25,90"));
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F5);
    EXPECT_FALSE(screen->counter().Keying());
    // The credit was made for this pre-sale, so it must not outlive the cancel as a voucher that
    // could still be spent.
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), {{QStringLiteral("ID"), madeHere}}),
              QVariant(QStringLiteral("I")));

    // Ctrl+T with no pre-sale: announced, offered on the print page and printed.
    int alone = 0;
    f->boxes().clear();
    // This step is interrupted halfway: the double click opens the quantity window, whose step is
    // queued second and runs to its end before this one goes on to make the voucher. The order of
    // the two steps must therefore stay as it is.
    f->modals().then([&](QWidget* m) {
        auto* t = qobject_cast<TFrmTradeOf*>(m);
        ASSERT_NE(t, nullptr);
        t->edtEan->setText(QStringLiteral("7891000100103"));
        t->btnPesquisar->click();
        // Two came back: the line's quantity is changed with a double click.
        emit t->dbgTroca->doubleClicked(t->dbgTroca->model()->index(0, 0));
        t->btnGerarTroca->click();
        // With no pre-sale open the window stays and turns to its second page, unlike above, so
        // the step has to leave it with "btnSair2".
        EXPECT_EQ(t->pgTroca->currentIndex(), 1);
        alone = t->edtNroTroca->text().toInt();
        t->dbgPrintTrade->setFocus();
        // Space marks the voucher's line for printing before the print button is pressed.
        QTest::keyClick(t->dbgPrintTrade, Qt::Key_Space);
        t->btnImprimir->click();
        t->btnSair2->click();
    });
    f->modals().then([](QWidget* m) {
        auto* q = qobject_cast<TFrmTradeQtde*>(m);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->edtValor->text(), QStringLiteral("25,90"));
        // Two at 25,90 give the credit of 51,80 that the printed voucher and the header of the
        // next pre-sale must show.
        q->edtQtde->setText(QStringLiteral("2"));
        q->btnGravar->click();
    });
    f->key(QStringLiteral("edtCodigo"), Qt::Key_T, Qt::ControlModifier);
    ASSERT_GT(alone, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->boxes().texts().filter(QStringLiteral("gerado com sucesso")).size(), 1);
    const QStringList voucher = printedLines();
    EXPECT_EQ(voucher.filter(QStringLiteral("CREDITO EM MERCADORIA:  51,80")).size(), 1) << voucher.join(QLatin1Char('\n')).toStdString();

    // The voucher pays a pre-sale of less than its value with no payment dialog ...
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    f->type(QStringLiteral("dbeDvbId"), QString::number(alone));
    f->key(QStringLiteral("dbeDvbId"), Qt::Key_Return);
    EXPECT_EQ(f->text(QStringLiteral("dbcVlrTotal")), QStringLiteral("51,80"));
    // One rice at 25,90 against a credit of 51,80 leaves nothing to receive.
    scanCode(QStringLiteral("7891000100103"));
    f->boxes().answer(mrNo);
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    const int paid = f->text(QStringLiteral("edtCodigo")).toInt();
    ASSERT_GT(paid, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The count covers the whole test: the voucher window twice and the quantity window once. A
    // payment dialog would make it four.
    EXPECT_EQ(f->dialogs().size(), 3) << "no payment dialog";
    EXPECT_EQ(storedCount("ORDERSALEXPAYMENT", paid), 0);

    // ... and is refused in the next.
    f->boxes().clear();
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    f->type(QStringLiteral("dbeDvbId"), QString::number(alone));
    f->key(QStringLiteral("dbeDvbId"), Qt::Key_Return);
    // The voucher counts as spent, although the pre-sale took just 25,90 of its 51,80.
    EXPECT_EQ(f->boxes().texts(), QStringList{"O campo compra é inválido"});
    EXPECT_EQ(f->focused(), QStringLiteral("dbeDvbId"));
}

TEST_F(PreSaleFormTest, couponsArePrintedForALoadedPreSaleOnlyOnce)
{
    // Four rice make 103,60: one coupon of PROMOTION 100.
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);
    for (int i = 0; i < 4; ++i)
        scanCode(QStringLiteral("7891000100103"));
    f->modals().then([](QWidget* m) { payAll(m, {{"2", "103,60"}}); });
    f->boxes().answer(mrNo);
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    ASSERT_GT(f->text(QStringLiteral("edtCodigo")).toInt(), 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // Whatever the save sent to the port is dropped, so the lines read next are the coupon's.
    PrinterCapture::clear();

    // The step does not close the window itself; the promotion button has to end it for the press
    // below to return.
    f->modals().then([](QWidget* m) {
        auto* p = qobject_cast<TFrmPromotion*>(m);
        ASSERT_NE(p, nullptr);
        p->edtParticipante->setText(QStringLiteral("ANA PAULA"));
        // Typed as bare digits; the coupon must show them grouped as (41)98765-4321.
        p->mEdtTelefone->setText(QStringLiteral("41987654321"));
        p->btnPromotion->click();
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnPromotion")));
    const QStringList coupon = printedLines();
    EXPECT_EQ(coupon.filter(QStringLiteral("Participante: ANA PAULA")).size(), 1) << coupon.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(coupon.filter(QStringLiteral("Telefone: (41)98765-4321")).size(), 1);

    // No step is queued this time, since the second press should stop at the message and open no
    // window.
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPromotion")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"Cupom promocional já impresso!"});
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
}

TEST_F(PreSaleFormTest, closingACommandReceivesTheRestAtOnceOrATypedPartWithANote)
{
    // Four rice (103,60), 60,00 of it paid: the command closes on the remaining 43,60.
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);
    for (int i = 0; i < 4; ++i)
        scanCode(QStringLiteral("7891000100103"));
    // 60,00 and 43,60 make exactly 103,60, so the payment dialog closes and nothing is left to
    // receive when the command is closed.
    f->modals().then([](QWidget* m) { payAll(m, {{"2", "60,00"}, {"2", "43,60"}}); });
    f->boxes().answer(mrNo);
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    ASSERT_GT(f->text(QStringLiteral("edtCodigo")).toInt(), 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();

    // Each flag starts with the opposite of what is expected, and the texts start empty. If the
    // step does not run, all the checks fail instead of passing by chance.
    struct Seen {
        bool closing = false, fixedDiscount = false;
        QString totalReceived, partialReceived;
        bool totalReadOnly = false, partialReadOnly = true, noteOnTotal = true, noteOnPartial = false;
    } seen;
    // The dialog's state is copied out, because the dialog is closed by the time the test checks
    // it.
    f->modals().then([&seen](QWidget* m) {
        auto* d = qobject_cast<TFrmPreSalePayment*>(m);
        ASSERT_NE(d, nullptr);
        // Closing a command uses the same dialog class as paying, so it is told apart by its title
        // and by the choice between total and partial.
        seen.closing = d->windowTitle() == QLatin1String("Finaliza Comanda") && d->rgPgto->isVisible();
        seen.totalReceived = d->reVlrRecebido->text();
        seen.totalReadOnly = d->reVlrRecebido->isReadOnly();
        seen.noteOnTotal = d->mObs->isVisible();
        d->rgTypeDescto->button(0)->click(); // a choice bound to no field is the clerk's to click
        seen.fixedDiscount = d->rgTypeDescto->button(0)->isChecked();
        // Switches from receiving the total to receiving a part. The same two fields are then read
        // again: the amount opens for typing and the note appears.
        d->rgPgto->button(1)->click();
        seen.partialReceived = d->reVlrRecebido->text();
        seen.partialReadOnly = d->reVlrRecebido->isReadOnly();
        seen.noteOnPartial = d->mObs->isVisible();
        // The dialog is left without receiving anything; the test is about what it offers.
        d->btnSair->click();
    });
    f->boxes().answer(mrYes); // "Deseja Finalizar a Comanda ?"
    ASSERT_TRUE(f->press(QStringLiteral("btnFinalize")));
    EXPECT_TRUE(seen.closing);
    EXPECT_TRUE(seen.fixedDiscount);
    EXPECT_EQ(seen.totalReceived, QStringLiteral("0,00")) << "both payments already cover the order";
    EXPECT_TRUE(seen.totalReadOnly);
    EXPECT_FALSE(seen.noteOnTotal);
    EXPECT_EQ(seen.partialReceived, QStringLiteral("0,00"));
    EXPECT_FALSE(seen.partialReadOnly);
    EXPECT_TRUE(seen.noteOnPartial);
}

TEST_F(PreSaleFormTest, theWheelStepsThroughThePaymentMethodsWhileThePaymentIsOpen)
{
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F3);
    chooseCustomer(kAna);
    scanCode(QStringLiteral("7891000100103"));
    QStringList codes;
    f->modals().then([&codes](QWidget* m) {
        auto* d = qobject_cast<TFrmPreSalePayment*>(m);
        ASSERT_NE(d, nullptr);
        // The position in the list, not the payment method's code.
        const auto code = [d] { return d->dbgPayment->currentIndex().row(); };
        d->dbgPayment->setFocus();
        const auto turn = [d](int delta) {
            // One notch of the wheel is 120, negative when turned towards the user. The event goes
            // to the grid's viewport, where wheel events for a scrolling view arrive, and is
            // handled before sendEvent returns, so the row can be read at once.
            QWheelEvent wheel(QPointF(5, 5), d->dbgPayment->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(d->dbgPayment->viewport(), &wheel);
        };
        // The row is noted at the start, after one notch down and after one notch back up: n, n +
        // 1 and n again.
        codes << QString::number(code());
        turn(-120);
        codes << QString::number(code());
        turn(120);
        codes << QString::number(code());
        // The payment closes the dialog, so that the F8 press can return.
        payAll(m, {{"2", "25,90"}});
    });
    f->boxes().answer(mrNo);
    f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
    // An empty list means that the step did not run or met the wrong window; the check also guards
    // the three indexes below.
    ASSERT_EQ(codes.size(), 3);
    EXPECT_EQ(codes[1].toInt(), codes[0].toInt() + 1) << "the wheel towards the clerk is a Down key";
    EXPECT_EQ(codes[2], codes[0]) << "and away an Up key";
}

} // namespace
} // namespace presaletest
