// The cash-day window as the clerk works it: the day list and its totals, supplies
// and withdrawals, the closing of one user's titles and then of the rest, the reprint,
// the reopening under the supervisor rule, the earlier days closed through the
// database's procedure, and the refusals of the dialogs.
#include "finance/TDmCash.h"
#include "finance/forms/TFrmClosingCash.h"
#include "finance/forms/tests/FinanceFormShop.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QLineEdit>

using namespace financetest;

namespace {

// Each test seeds the database before it opens a window of its own, then checks the window's text
// as well as the stored rows. A dialog's answer is queued with modals().then() before the press or
// trigger that opens it, because the opening call comes back only when the dialog is done.
class ClosingCashForm : public FinanceFormShop
{
protected:
    // MARIA received a cash title of an order, one of an invoice whose form is the
    // invoice's and a card title today; JOSE a cash title; one title of two days ago
    // was never closed.
    void SetUp() override
    {
        FinanceFormShop::SetUp();
        // Order 10 and invoice 20 are made before the titles that refer to them.
        order(10);
        invoice(20, 2001);
        title({.id = 1, .value = "100.00", .order = 10, .received = "100.00", .paidDaysAgo = 0});
        // The amount received differs from the value here and on the card title below, so the
        // total shows which one was counted: 55.50 received for this title, but the value 80.00
        // and not the received 70.00 for the card.
        title({.id = 2, .value = "50.00", .invoice = 20, .payment = 0, .received = "55.50", .paidDaysAgo = 0});
        title({.id = 4, .value = "80.00", .payment = kCard, .received = "70.00", .paidDaysAgo = 0});
        title({.id = 5, .value = "30.00", .received = "30.00", .paidDaysAgo = 0});
        // Moving title 5 to user 2 splits the day: a list for MARIA holds 3 titles, and a list
        // with no user holds 4.
        exec("UPDATE ACCOUNTRECEIVABLE SET USU_ID = 2 WHERE ACR_ID = 5");
    }

    // The window, its slips counted instead of printed.
    std::unique_ptr<FormDriver> open()
    {
        auto f = std::make_unique<FormDriver>("TFrmClosingCash");
        // The callback stands in for printing and counts a slip only when its day is today, so a
        // slip for an earlier day leaves the counter as it is. It captures the fixture, which must
        // therefore outlive the window.
        f->as<TFrmClosingCash>()->SetSlipPrinter([this](TFrmClosingCash&, const QDate& day) {
            if (day == today())
                ++slips;
        });
        return f;
    }

    // The next movement dialog gets `value` and `reason`, then Enter in the reason.
    static void movement(FormDriver& f, const QString& value, const QString& reason, bool cancel = false)
    {
        // This only queues the answer, so it has to be called before the button is pressed. The
        // same field names serve both the supply and the withdrawal dialog. The strings are
        // captured by value because the handler runs after this function has returned.
        f.modals().then([&f, value, reason, cancel](QWidget* d) {
            f.within(d, [&] {
                f.type("rcValueSangria", value);
                f.type("edtMotivo", reason);
                f.key("edtMotivo", Qt::Key_Return);
                if (cancel)
                    f.key("edtMotivo", Qt::Key_Escape);
            });
        });
    }

    // Accepts the period dialog with the dates it already proposes. It answers a single dialog, so
    // it suits a supervisor; a clerk is asked for a password first and needs a handler for that as
    // well.
    void reopen(FormDriver& f)
    {
        f.modals().then([&f](QWidget* d) { f.within(d, [&] { f.press("btnExecutar"); }); });
        f.form()->findChild<QAction*>("ReabrirCaixaPerodo1")->trigger();
    }

    // Counts the closing rows ('Z') dated `offset` days from today, one for each title closed;
    // supplies ('C') and withdrawals ('D') are left out. An offset of -2 looks at the cash day two
    // days ago, whatever day the closing was run on.
    int closingRows(int offset = 0)
    {
        return count("CLOSINGCASH",
                     QStringLiteral("CLC_TYPE = 'Z' AND CLC_SYSDATE = '%1'").arg(today().addDays(offset).toString(Qt::ISODate)));
    }
    // 'O' is a title still open and 'Z' one that a closing has taken. Card titles stay 'O' even
    // when closed, so for them the closing row is the evidence, not the status.
    QString status(int acr) { return value("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID = :ID", {{"ID", acr}}).toString(); }

    int slips = 0;
};

TEST_F(ClosingCashForm, ADayIsSuppliedWithdrawnClosedUserByUserReprintedReopenedAndClosedAgain)
{
    auto driver = open();
    FormDriver& f = *driver;
    EXPECT_EQ(f.text("edtUsuario"), "MARIA");
    EXPECT_EQ(f.as<TFrmClosingCash>()->DmCash().CdsSeachCredit->RecordCount(), 3) << "MARIA's titles only";
    // 100.00 + 55.50 + 80.00 = 235.50; JOSE's 30.00 is not in it.
    EXPECT_EQ(f.text("rxTotRecebido"), "235,50") << "the card title at its full value";
    EXPECT_EQ(f.text("btnFechamento"), "&Fechamento");

    movement(f, "50,00", "troco");
    f.press("btnReforco");
    // 400.00 is above even the whole 285.50 of titles plus supply, so it is refused, while the
    // 20.00 that follows is accepted.
    movement(f, "400,00", "banco");
    f.press("btnSangria");
    movement(f, "20,00", "lanche");
    f.press("btnSangria");
    EXPECT_EQ(f.boxes().texts(), QStringList{"A sangria não pode ser maior que o saldo em caixa!"});
    EXPECT_EQ(f.dialogs(), (QStringList{"Reforço de Caixa", "Sangria de Caixa", "Sangria de Caixa"}));
    EXPECT_EQ(f.text("rcValueReforco"), "50,00");
    EXPECT_EQ(f.text("rcValueSangria"), "-20,00");
    // 235.50 received + 50.00 supplied - 20.00 withdrawn = 265.50. The refused 400.00 has left no
    // trace in the figures.
    EXPECT_EQ(f.text("rcValueCaixa"), "265,50");
    // The reason was typed as "troco" and is stored in upper case.
    EXPECT_EQ(value("SELECT CLC_DESCRIPTION FROM CLOSINGCASH WHERE CLC_TYPE = 'C'").toString(), "TROCO");
    f.boxes().clear();

    // MARIA's closing names her and leaves JOSE's title open, and the day with it.
    f.press("btnFechamento");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma o Fechamento do Caixa de MARIA ?", "Caixa Fechado com Sucesso!"}));
    EXPECT_EQ(slips, 1);
    // One row each for titles 1, 2 and 4. The card title gets its row although its status does not
    // change.
    EXPECT_EQ(closingRows(), 3);
    EXPECT_EQ(status(1), "Z");
    EXPECT_EQ(status(4), "O") << "a card title keeps its status";
    EXPECT_EQ(status(5), "O");
    EXPECT_EQ(f.text("btnFechamento"), "&Fechamento");
    EXPECT_FALSE(conexao->CashHasMovement(today())) << "JOSE may still settle on this day";
    f.boxes().clear();

    // Delete in the login field clears the user, and the search then reloads the list for
    // everybody.
    f.key("edtLogin", Qt::Key_Delete);
    EXPECT_EQ(f.text("edtUsuario"), "");
    f.press("btnSearch");
    EXPECT_EQ(f.as<TFrmClosingCash>()->DmCash().CdsSeachCredit->RecordCount(), 4);
    f.press("btnFechamento");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma o Fechamento do Caixa ?", "Caixa Fechado com Sucesso!"}));
    // Only title 5 is added to the three rows already there, so closing again without a user does
    // not write MARIA's titles twice. With nothing left open, the button turns into the reprint.
    EXPECT_EQ(closingRows(), 4);
    EXPECT_EQ(status(5), "Z");
    EXPECT_EQ(f.text("btnFechamento"), "&Reimprimir");
    EXPECT_TRUE(conexao->CashHasMovement(today()));
    f.boxes().clear();

    f.press("btnReforco");
    f.press("btnSangria");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Caixa já Fechado!", "Caixa já Fechado!"}));
    f.boxes().clear();
    f.press("btnFechamento");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // Two closings and one reprint make three slips.
    EXPECT_EQ(slips, 3) << "the reprint";
    EXPECT_EQ(closingRows(), 4) << "a reprint writes nothing";

    // MARIA is a supervisor: the period is asked, no password.
    reopen(f);
    EXPECT_EQ(f.boxes().texts(), QStringList{"Caixa reaberto com sucesso!"});
    EXPECT_EQ(f.dialogs().last(), "Período");
    EXPECT_EQ(closingRows(), 0);
    // One supply and one withdrawal are left: reopening removes the 'Z' rows alone.
    EXPECT_EQ(count("CLOSINGCASH", "CLC_TYPE IN ('C', 'D')"), 2) << "supplies and withdrawals stay";
    EXPECT_EQ(f.text("btnFechamento"), "&Fechamento");
    f.boxes().clear();

    // The user field is still empty after the reopening, so the question names nobody and one
    // closing takes all 4 titles again.
    f.press("btnFechamento");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma o Fechamento do Caixa ?", "Caixa Fechado com Sucesso!"}));
    EXPECT_EQ(closingRows(), 4);
    EXPECT_EQ(f.text("btnFechamento"), "&Reimprimir");
}

TEST_F(ClosingCashForm, APaymentFilterNarrowsTheListButTheClosingTakesEveryForm)
{
    auto driver = open();
    FormDriver& f = *driver;
    f.type("edtIdPagamento", "3");
    f.key("edtIdPagamento", Qt::Key_Return);
    EXPECT_EQ(f.text("edtDescPagamento"), "CARTAO");
    EXPECT_EQ(f.as<TFrmClosingCash>()->DmCash().CdsSeachCredit->RecordCount(), 1);
    EXPECT_EQ(f.text("rxTotRecebido"), "80,00");
    f.press("btnFechamento");
    // The filter shows only the 80.00 card title, yet the closing goes by user and day and writes
    // rows for titles 1, 2 and 4. The filter itself is still in place afterwards.
    EXPECT_EQ(closingRows(), 3) << "MARIA's cash, invoice and card titles";
    EXPECT_EQ(f.text("edtIdPagamento"), "3");
    EXPECT_EQ(f.as<TFrmClosingCash>()->DmCash().CdsSeachCredit->RecordCount(), 1);
}

TEST_F(ClosingCashForm, TheDialogsRefuseWhatCannotBeStoredWithTheFocusOnTheField)
{
    auto driver = open();
    FormDriver& f = *driver;
    // One refused entry: what is typed into the two fields, the message expected, and the field
    // that must hold the focus afterwards.
    struct Case {
        const char* value;
        const char* reason;
        const char* box;
        const char* focus;
    } cases[] = {
        {"10,00", "", "Preencha o campo Sangria de Caixa", "edtMotivo"},
        {"0,00", "banco", "Informe o valor da sangria!", "rcValueSangria"},
        {"-5,00", "banco", "Informe o valor da sangria!", "rcValueSangria"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QString focused;
        // Capturing `c` and `focused` by reference works because the dialog opens and closes
        // inside the press below, within the same turn of the loop.
        f.modals().then([&f, &c, &focused](QWidget* d) {
            f.within(d, [&] {
                f.type("rcValueSangria", QString::fromLatin1(c.value));
                f.type("edtMotivo", QString::fromLatin1(c.reason));
                f.key("edtMotivo", Qt::Key_Return);
                // The focus is read while the dialog is still open after the refusal; the Escape
                // sent next closes it so that the press can return.
                focused = f.focused();
                f.key(focused, Qt::Key_Escape);
            });
        });
        f.press("btnSangria");
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(c.box)});
        EXPECT_EQ(focused, QString::fromLatin1(c.focus));
        f.boxes().clear();
    }
    // No refused entry may leave a row of any type.
    EXPECT_EQ(count("CLOSINGCASH"), 0);

    // Dates are written as codes: "x" is today, "y" is yesterday and an empty string leaves the
    // field blank. The last case thus starts today and ends yesterday.
    struct Period {
        const char* start;
        const char* end;
        const char* box;
        const char* focus;
    } periods[] = {
        {"", "x", "Informe a Data Inicial para reabertura do Caixa!", "DtInicial"},
        {"x", "", "Informe a Data Final para reabertura do Caixa!", "dtFinal"},
        {"x", "y", "A Data Inicial é posterior à Data Final!", "DtInicial"},
    };
    const QString day = today().toString("ddMMyyyy");
    const QString before = today().addDays(-1).toString("ddMMyyyy");
    for (const Period& p : periods) {
        SCOPED_TRACE(p.box);
        QString focused;
        f.modals().then([&](QWidget* d) {
            f.within(d, [&] {
                const auto date = [&](const char* which) { return *which == 'x' ? day : *which == 'y' ? before : QString(); };
                f.type("DtInicial", date(p.start));
                f.type("dtFinal", date(p.end));
                f.press("btnExecutar");
                focused = f.focused();
                f.press("btnSair");
            });
        });
        f.form()->findChild<QAction*>("ReabrirCaixaPerodo1")->trigger();
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(p.box)});
        EXPECT_EQ(focused, QString::fromLatin1(p.focus));
        f.boxes().clear();
    }
}

TEST_F(ClosingCashForm, AClerkReopensOnlyWithASupervisorsPassword)
{
    // The logon comes before the window is opened, so the window works for JOSE, who lacks the
    // supervisor right.
    logOnAs(kJose, "JOSE", 0);
    auto driver = open();
    FormDriver& f = *driver;
    f.key("edtLogin", Qt::Key_Delete);
    f.press("btnSearch");
    f.press("btnFechamento");
    ASSERT_EQ(closingRows(), 4);
    f.boxes().clear();
    // Only the password dialog is answered here: a wrong password ends the attempt before any
    // period is asked, and the 4 closing rows stay.
    supervisorPassword(f.modals(), "ERRADA");
    f.form()->findChild<QAction*>("ReabrirCaixaPerodo1")->trigger();
    EXPECT_EQ(f.boxes().texts(), QStringList{"Senha de Supervisor Inválida!"});
    EXPECT_EQ(closingRows(), 4);
    f.boxes().clear();

    // Two dialogs follow each other, so the handler for the period is queued from inside the
    // password handler, before the click that accepts the password and leads on to it. The ASSERT
    // leaves only this lambda, not the test.
    f.modals().then([&f](QWidget* m) {
        auto* d = qobject_cast<TFrmPasswordSup*>(m);
        ASSERT_NE(d, nullptr);
        d->edtSenha->setText(QStringLiteral("SUP1"));
        f.modals().then([&f](QWidget* p) { f.within(p, [&] { f.press("btnExecutar"); }); });
        d->BitBtn1->click();
    });
    f.form()->findChild<QAction*>("ReabrirCaixaPerodo1")->trigger();
    EXPECT_EQ(f.boxes().texts(), QStringList{"Caixa reaberto com sucesso!"});
    EXPECT_EQ(closingRows(), 0);
}

// With "Verifica Caixa Aberto" the older day left open is closed first through the
// database's procedure, and the window's own day stays open; the procedure's rows
// stand for the same titles and values the window's closing writes.
TEST_F(ClosingCashForm, EarlierDaysAreClosedFirstThroughTheProcedure)
{
    exec("DELETE FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 4"); // the procedure closes a card title on its entry day
    title({.id = 7, .value = "40.00", .received = "40.00", .paidDaysAgo = 2});
    title({.id = 8, .value = "60.00", .received = "60.00", .paidDaysAgo = 2});
    auto driver = open();
    FormDriver& f = *driver;
    f.tick("cbBoxOpen", true);
    f.modals().then([&f](QWidget* d) {
        f.within(d, [&] {
            f.tick("cbMarcaTodos", true);
            EXPECT_EQ(f.text("cbMarcaTodos"), "Desmarcar Todos");
            f.press("btnFechamento");
        });
    });
    f.press("btnFechamento");
    EXPECT_EQ(f.boxes().texts(),
              QStringList{"Caixa(s) retroativo(s) aberto feche o(s) primeiro!\r         Deseja fazer o fechamento ? "});
    EXPECT_EQ(f.dialogs(), QStringList{"Caixa(s) retroativo(s)"});
    // The rows carry the cash day of the titles, two days ago, not the day on which the procedure
    // ran.
    EXPECT_EQ(closingRows(-2), 2);
    // 40.00 + 60.00 = 100.00, the sum expected again below when the window does the closing.
    EXPECT_EQ(money("SELECT SUM(CLC_VALUE) FROM CLOSINGCASH WHERE ACR_ID IN (7, 8) AND CLC_TYPE = 'Z'"), Money::fromInt(100));
    EXPECT_EQ(closingRows(), 0) << "the window's day waits for its own closing";
    EXPECT_FALSE(f.control<QCheckBox>("cbBoxOpen")->isChecked());
    EXPECT_EQ(f.text("btnFechamento"), "&Fechamento");
    f.boxes().clear();

    // The same titles received today and closed by the window give the same rows.
    exec("DELETE FROM CLOSINGCASH");
    // Titles 7 and 8 are moved to today and set back to 'O' so that the window can close them; the
    // procedure's rows were deleted first, or they would be counted in the sum too.
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEPAYMENT = '%1', ACR_STATUS = 'O' WHERE ACR_ID IN (7, 8)")
             .arg(today().toString(Qt::ISODate)));
    exec("DELETE FROM ACCOUNTRECEIVABLE WHERE ACR_ID NOT IN (7, 8)");
    // The rows were changed by SQL behind the open window, so the list has to be loaded again
    // before closing.
    f.press("btnSearch");
    f.press("btnFechamento");
    EXPECT_EQ(closingRows(), 2);
    EXPECT_EQ(money("SELECT SUM(CLC_VALUE) FROM CLOSINGCASH WHERE ACR_ID IN (7, 8) AND CLC_TYPE = 'Z'"), Money::fromInt(100));
}

} // namespace
