// The receivables window as the clerk works it: the search of one company's titles
// of orders, invoices and counter sales with its totals, the marks and their total,
// a full and a partial settlement through the dialog, and a reversal under the
// supervisor's password.
#include "finance/TDmAccReceivable.h"
#include "finance/forms/FinanceForms.h"
#include "finance/forms/TFrmAccountReceivable.h"
#include "finance/tests/FinanceShop.h"
#include "registrations/CustomerCredit.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "platform/ui/PanelStatusBar.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

using namespace financetest;

namespace {

// Each test starts from three open titles of company 1, one behind an order, one behind an invoice
// and one behind a counter sale. The form works through the application's own global connection
// while the checks read through the fixture's db, so an expected count proves that the form's work
// was committed to the database file.
class ReceivablesForm : public FinanceShop
{
protected:
    // Forms are opened by class name in a string, so they have to be registered before the first
    // FormDriver is built; once for the suite is enough.
    static void SetUpTestSuite() { RegisterFinanceForms(); }

    void SetUp() override
    {
        // The base goes first: it makes the database file, sets path and reads the date that the
        // row helpers below count from.
        FinanceShop::SetUp();
        parameter("COMPANY", QStringLiteral("1"));
        order(10);
        invoice(20, 345);
        sale(30);
        // The values add up to 175.00, and the due dates lie 3, 5 and 7 days ahead, so none of
        // these titles is overdue. The tests count on both facts and on title 1 being the first
        // row of the search.
        title({.id = 1, .value = "100.00", .dueInDays = 3, .order = 10});
        title({.id = 2, .value = "50.00", .dueInDays = 5, .invoice = 20});
        title({.id = 3, .value = "25.00", .dueInDays = 7, .sale = 30});
        // Config() is global, so it is reset before use and again in TearDown(), or one test's
        // settings would reach the next.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        // This opens a second connection to the file that db already has open. The data module
        // comes after it, and an assertion that fails here keeps the test body from running.
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
    }

    void TearDown() override
    {
        // The order matters: the receivables module still holds datasets on the global connection,
        // so it goes first, then conexao, then the connection itself. Only after that may the base
        // delete the database file.
        delete &DmAccReceivable();
        conexao.reset();
        SqlConection().close();
        Config() = TConfig();
        FinanceShop::TearDown();
    }

    // Panel 1 holds the marked total and panel 2 the totals of the search. The cast is unchecked,
    // so stbTotals must remain a PanelStatusBar.
    static QString panel(FormDriver& f, int index)
    {
        return static_cast<PanelStatusBar*>(f.control("stbTotals"))->panelText(index);
    }

    // Moves the dataset to a row, counted from 1, and presses space in the grid. Space toggles: on
    // a row already marked it takes the mark away.
    static void mark(FormDriver& f, int row)
    {
        DmAccReceivable().cdsSearchAccReceivable->SetRecNo(row);
        f.key("dbgReceivable", Qt::Key_Space);
    }

    // Queues the answers for the settlement dialog, so it must be called before the press or
    // trigger that opens it; that call blocks until the dialog closes. The handler runs after this
    // method has returned, which is why amount is captured by value, while f must still be alive.
    void settleWith(FormDriver& f, const QString& amount = QString())
    {
        f.modals().then([this, &f, amount](QWidget* d) {
            f.within(d, [&] {
                // Without an amount the field keeps what the dialog put there, which is how the
                // full settlement is made.
                if (!amount.isEmpty())
                    f.type("rcValueBaixa", amount);
                f.type("edtCodigo", "1");
                f.type("edtIdTypeOperation", "1");
                // The server's date is typed, as digits only, so the later comparison with
                // CURRENT_DATE holds whatever the client's clock says.
                f.type("dtPgto", today().toString("ddMMyyyy"));
                f.press("btnPost");
            });
        });
    }

    std::unique_ptr<TDmConexao> conexao;
};

TEST_F(ReceivablesForm, TheSearchListsOneCompanysTitlesWithTheirTotals)
{
    FormDriver f("TFrmAccountReceivable");
    EXPECT_EQ(f.text("edtDescEmp"), "LOJA MODELO LTDA");
    // Typing an empty text clears the company that the form filled in on opening, which brings up
    // the refusal for a missing company.
    f.type("edtEmpId", "");
    f.press("btnSeach");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo da empresa deve ser preenchido!"});
    EXPECT_EQ(f.focused(), "edtEmpId");
    // The recorder keeps adding up; without this the check for no messages below would still see
    // the refusal.
    f.boxes().clear();

    f.type("edtEmpId", "1");
    f.press("btnSeach");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 3);
    // 100 + 50 + 25 = 175, and the amount still to fall due is the same because no title is
    // overdue. Interest is zero since the base sets RISEDAY to 0.
    EXPECT_EQ(panel(f, 2), "Total Titulo(s):R$ 175,00 - Total Juro(s):R$ 0,00 - Total Desconto(s):R$ 0,00"
                           " - Valor à Vencer: R$ 175,00 / 3 Registros");
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 0,00");
    EXPECT_EQ(f.text("btnClosing"), "&Baixa");
    EXPECT_TRUE(f.form()->findChild<QAction*>("BaixaParcial1")->isVisible()) << "the current row is unpaid";

    // The nearest due date is three days ahead, so the overdue filter must find nothing.
    f.choose("rgStatus", "Vencido(s)");
    f.press("btnSeach");
    EXPECT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 0);
}

// Select-all used to leave the marked total at 0, and later toggles showed only
// their own amounts.
TEST_F(ReceivablesForm, TheMarkedTotalFollowsTheMarks)
{
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    mark(f, 1);
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 100,00");
    // Row 1 is already marked. A total of 175 shows that ticking the box neither counts it twice
    // (275) nor flips it off (75).
    f.tick("cbMarca", true);
    EXPECT_EQ(f.text("cbMarca"), "Desmarcar Todos");
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 175,00");
    // The second row was marked by the box, so space unmarks it: 175 - 50 = 125.
    mark(f, 2);
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 125,00");
    f.tick("cbMarca", false);
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 50,00") << "inverted: only the row left unmarked is marked now";
}

// One run settles a title of each origin, so a settlement that missed orders, invoices or sales
// would leave the count below 3.
TEST_F(ReceivablesForm, MarkedTitlesOfOrdersInvoicesAndSalesAreSettledInFull)
{
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    f.tick("cbMarca", true);
    settleWith(f);
    f.press("btnClosing");
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{"Confirma a baixa do(s) registro(s) selecionado(s) ?", "3 título(s) baixado(s)."}));
    // title() writes operation type 2, so finding type 1 here proves that the type typed in the
    // dialog was stored.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_DATEPAYMENT = CURRENT_DATE AND TPT_ID = 1 AND USU_ID = 1"), 3);
    EXPECT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 0) << "searched again";
}

TEST_F(ReceivablesForm, TheDialogRefusesWithTheFocusOnTheField)
{
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    f.modals().then([&f](QWidget* d) {
        f.within(d, [&] {
            // The amount equals the value of title 1, the current row: a partial settlement has to
            // be strictly smaller, so 100,00 is refused and 30,00 gets past this check.
            f.type("rcValueBaixa", "100,00");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts().value(0), "O Valor da Baixa parcial deve menor que o valor do titulo!");
            EXPECT_EQ(f.focused(), "rcValueBaixa");
            f.type("rcValueBaixa", "30,00");
            f.type("edtCodigo", "1");
            f.type("edtIdTypeOperation", "1");
            f.press("btnPost");
            // The first refusal is still in the recorder, hence index 1 for the second.
            EXPECT_EQ(f.boxes().texts().value(1), "A Data de Pagto deve ser preenchido!");
            EXPECT_EQ(f.focused(), "dtPgto");
            // A refusal leaves the dialog open, and trigger() below returns only once it is
            // closed.
            f.press("btnCancel");
        });
    });
    f.form()->findChild<QAction*>("BaixaParcial1")->trigger();
    // A partial settlement adds a linked row, so three rows mean that the cancelled dialog wrote
    // nothing.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE"), 3);
}

TEST_F(ReceivablesForm, APartialSettlementThenAReversalUnderTheSupervisorsPassword)
{
    // JOSE is a clerk, type 0, for whom the reversal below asks for the supervisor's password. The
    // change of user comes before the form is opened.
    logOnAs(kJose, "JOSE", 0);
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    settleWith(f, "30,00");
    f.form()->findChild<QAction*>("BaixaParcial1")->trigger();
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1"), Money::fromInt(30));
    // Besides the 30 noted on title 1, the partial settlement leaves a row of its own that points
    // back to it through ACR_ID_LINK.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_ID_LINK = 1 AND ACR_VALUEDOWNLOADED = 30"), 1);

    f.choose("rgStatus", "Pagos");
    f.type("edtTitulo", "1");
    f.press("btnSeach");
    // The same button settles or reverses, and its caption follows the kind of titles last
    // searched.
    EXPECT_EQ(f.text("btnClosing"), "&Estorno");
    mark(f, 1);
    // Queues the answer to one password dialog, so it is called again before each press. The
    // assertion leaves only this handler when another dialog turns up.
    const auto password = [&f](const char* typed) {
        f.modals().then([typed](QWidget* m) {
            auto* d = qobject_cast<TFrmPasswordSup*>(m);
            ASSERT_NE(d, nullptr);
            d->edtSenha->setText(QString::fromLatin1(typed));
            d->BitBtn1->click();
        });
    };
    password("ERRADA");
    f.press("btnClosing");
    // The confirmation is missing from this list: it is asked only after the password has been
    // accepted.
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Senha de Supervisor Inválida!", "Nenhum a registro baixado"}));
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_ID_LINK = 1"), 1);
    f.boxes().clear();

    password("SUP1");
    f.press("btnClosing");
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{"Confirma a Estorno do(s) registro(s) selecionado(s) ?", "1 título(s) estornado(s)."}));
    // The reversal removes the linked row and takes its 30 off title 1, which is back at zero
    // received.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_ID_LINK = 1"), 0);
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1"), Money());
}

TEST_F(ReceivablesForm, BadFiltersAreRefusedWithTheFocusOnTheirField)
{
    // The paste flag picks how the text reaches the field: by the clipboard or by key presses.
    // Pasted letters end in the same message as an empty company.
    const struct {
        const char* name;
        const char* control;
        const char* text;
        bool paste;
        const char* message;
        const char* focus;
    } cases[] = {
        {"letters pasted into the company", "edtEmpId", "abc", true, "O Campo da empresa deve ser preenchido!", "edtEmpId"},
        {"an unknown bank account", "edtContBanc", "99", false, "Conta Bancária invalida!", "edtContBanc"},
    };
    // A new form for each case keeps the previous filter out, and comparing the whole list of
    // messages shows that only one check spoke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormDriver f("TFrmAccountReceivable");
        f.type(c.control, "");
        if (c.paste)
            f.paste(c.control, QString::fromLatin1(c.text));
        else
            f.type(c.control, QString::fromLatin1(c.text));
        f.press("btnSeach");
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f.focused(), c.focus);
        // A dataset that is still closed shows that the refusal came before the query was run.
        EXPECT_FALSE(DmAccReceivable().cdsSearchAccReceivable->Active());
    }
}

// A RISEDAY such as "2,5" made the database's cast fail and every search came back
// empty.
TEST_F(ReceivablesForm, ARateWithACommaIsReadAndOneThatIsNoNumberIsNamed)
{
    // Only title 1 is moved into the past, so the overdue search finds exactly one row, 30 days
    // late.
    exec("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEVENCTO = CURRENT_DATE - 30 WHERE ACR_ID = 1");
    parameter("RISEDAY", QStringLiteral("2,5"));
    FormDriver f("TFrmAccountReceivable");
    f.choose("rgStatus", "Vencido(s)");
    f.press("btnSeach");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    ASSERT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 1);
    // Money counts in ten-thousandths: 100 x 2.5 / 100 = 2.50 for 30 days, which is 25000 units.
    EXPECT_EQ(DmAccReceivable().CurrentSearchRow().interest, Money::fromUnits(25000)) << "100 x 2,5 % a month, 30 days";

    // The form stays open while the parameter changes, so this also checks that the rate is read
    // anew at each search.
    parameter("RISEDAY", QStringLiteral("dois"));
    f.press("btnSeach");
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_TRUE(f.boxes().texts()[0].contains("RISEDAY"));
    EXPECT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 1) << "the search runs without interest";
    EXPECT_EQ(DmAccReceivable().CurrentSearchRow().interest, Money());
}

TEST_F(ReceivablesForm, NoTitleIsSettledOnAClosedCashDay)
{
    // The day is closed before the titles are settled; they stay open, and only the payment date
    // typed below collides with it.
    closeCashDay(today());
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    f.tick("cbMarca", true);
    f.modals().then([this, &f](QWidget* d) {
        f.within(d, [&] {
            f.type("edtCodigo", "1");
            f.type("edtIdTypeOperation", "1");
            f.type("dtPgto", today().toString("ddMMyyyy"));
            f.press("btnPost");
            // Message 0 is the confirmation, asked before the dialog opens, so the dialog's
            // refusal is message 1.
            EXPECT_EQ(f.boxes().texts().value(1), ClosedCashDayMessage(today()));
            EXPECT_EQ(f.focused(), "dtPgto");
            f.press("btnCancel");
        });
    });
    f.press("btnClosing");
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_DATEPAYMENT IS NOT NULL"), 0);
}

TEST_F(ReceivablesForm, TheInvoicesOfAnOrderShowFromThePopUp)
{
    invoice(21, 346);
    // 80 differs from the 100 that invoice() writes, so the value read at the end must come from
    // this row. Invoice 20 is not linked to the order and must not be listed.
    exec("UPDATE DRIVESALE SET DVS_VALUETOTGERAL = 80 WHERE DVS_ID = 21");
    exec("INSERT INTO ORDERXDRIVESALE (ODS_ID, DVS_ID) VALUES (10, 21)");
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    // The pop-up works on the current row, so the test first makes sure that it is the title of
    // order 10.
    ASSERT_EQ(DmAccReceivable().CurrentSearchRow().orderId, 10);
    QString shown;
    f.modals().then([&f, &shown](QWidget* d) {
        // The title is copied while the dialog is open, since the dialog has closed by the time it
        // is compared.
        shown = d->windowTitle();
        f.within(d, [&] { f.press("btnSair"); });
    });
    f.form()->findChild<QAction*>("NotasRelacionadas1")->trigger();
    EXPECT_EQ(shown, "NFE-Relacionadas");
    // The dataset belongs to the data module and not to the dialog, so its rows can still be read
    // after the dialog is closed.
    ClientDataSet& invoices = *DmAccReceivable().cdsOrderXDriveSale;
    ASSERT_EQ(invoices.RecordCount(), 1);
    EXPECT_EQ(invoices.FieldByName("DVS_NUMBER")->asInteger(), 346);
    EXPECT_EQ(invoices.FieldByName("DVS_VALUETOTGERAL")->asMoney(), Money::fromInt(80));
}

} // namespace
