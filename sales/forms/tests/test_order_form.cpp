// The order window driven as a clerk drives it, on a real embedded shop database:
// orders, quotes and service orders keyed, saved, loaded, edited and deleted; the
// header's key fields and their refusals; the supervisor's consent; the hand-back
// to the point of sale.

#include "sales/forms/tests/OrderFormFixture.h"

#include "core/base/Scramble.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmOrderSale.h"

#include <QLabel>
#include <QLineEdit>

using namespace salestest;

namespace {

QVariantMap byOrder(int id)
{
    return {{QStringLiteral("ID"), id}};
}

class OrderFormTest : public OrderFormFixture
{
protected:
    // The column name is pasted into the SQL, so pass literals. The result is trimmed so that
    // padding of a fixed width column does not upset the comparison.
    QString stored(const char* column, int id)
    {
        return value(QStringLiteral("SELECT %1 FROM ORDERSALE WHERE ODS_ID = :ID").arg(QLatin1String(column)), byOrder(id))
            .toString()
            .trimmed();
    }
    Money receivablesTotal(int id)
    {
        // Receivables with status 'I' are left out, the status a deleted order carries too;
        // COALESCE turns the sum over no rows into 0 instead of null.
        return money(value(QStringLiteral("SELECT COALESCE(SUM(ACR_VALUE), 0) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID AND "
                                          "ACR_STATUS <> 'I'"),
                           byOrder(id)));
    }
    // The item dialog of "Alterar" on the current item: only the quantity changes.
    void queueQuantity(const char* quantity)
    {
        // This changes whichever item is current, so the caller places the item dataset first and
        // then presses the button that opens the dialog.
        f->modals().then([quantity](QWidget* dialog) {
            TypeInto(dialog, "dbeQuantidy", QString::fromLatin1(quantity));
            Click(dialog, "btnPost");
        });
    }
};

// One order's way from entry through edit to deletion. The row counts are those expected after the
// first save; both totals cover the whole order, before and after the edit.
struct LifeCase {
    const char* name;
    int type;
    int payment;
    std::vector<ItemKeys> items;
    const char* total;
    int receivables;
    int stockRows;
    const char* editedTotal; // the first item's quantity set to 1
};

TEST_F(OrderFormTest, ordersQuotesAndServiceOrdersAreEnteredEditedAndDeleted)
{
    // With rice at 25,90, beans at 8,50 and the service at 100,00, the order gives 2 x 25,90 + 3 x
    // 8,50 - 1,50 = 75,80, and 25,90 + 24,00 = 49,90 once one rice is left. The quote writes
    // neither receivables nor stock rows; the service order writes two receivables but no stock
    // row, even for its beans.
    const LifeCase cases[] = {
        {"order", kOrderType, kBillet2, {{kRice, "2"}, {kBeans, "3", "1,50"}}, "75.80", 2, 2, "49.90"},
        {"quote", kQuoteType, kCash, {{kRice, "2"}, {kService, "1"}}, "151.80", 0, 0, "125.90"},
        {"serviceOrder", kServiceType, kBillet2, {{kService, "2"}, {kBeans, "1"}}, "208.50", 2, 0, "108.50"},
    };
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case on a fresh database, so row counts and messages of the case before do
        // not carry over.
        TearDown();
        SetUp();
        const int id = enterOrder(c.type, c.items, c.payment);
        ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("Deseja Fazer a Impressão do Pedido ?")));
        EXPECT_EQ(stored("ODS_STATUS", id), QStringLiteral("O"));
        EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
                  money(c.total));
        EXPECT_EQ(rows("ITEMORDERSALE", id), int(c.items.size()));
        EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id), c.receivables);
        EXPECT_EQ(rows("PRODUCTXSTOCK", id), c.stockRows);
        // A save ends the editing: there is nothing left to post, and the saved order can be
        // printed.
        EXPECT_FALSE(f->isEnabled(QStringLiteral("btnPost")));
        EXPECT_TRUE(f->isEnabled(QStringLiteral("btnPrint")));

        // Loaded again by its number.
        f->press(QStringLiteral("btnCancel"));
        // Loading by number makes the checks below read what the database holds, not what was left
        // over from keying.
        load(id);
        ASSERT_TRUE(window()->module().HasOrder());
        EXPECT_EQ(f->text(QStringLiteral("dbePeopName")), QStringLiteral("ANA PEREIRA"));
        EXPECT_EQ(window()->module().cdsItemOrderSale->RecordCount(), int(c.items.size()));

        // Edited: the first item's quantity down to 1, the receivables rebuilt.
        ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
        ASSERT_TRUE(window()->module().Editing()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(f->dialogs().filter(QStringLiteral("Senha")).isEmpty()); // a supervisor is not asked
        // The edited totals count on the first item being the one changed, so the dataset is put
        // there explicitly.
        window()->module().cdsItemOrderSale->First();
        queueQuantity("1");
        ASSERT_TRUE(f->press(QStringLiteral("btnAlterar")));
        ASSERT_GT(save(), 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
                  money(c.editedTotal));
        EXPECT_EQ(rows("ITEMORDERSALE", id), int(c.items.size()));
        if (c.receivables > 0) {
            // Rows marked 'I' are excluded here, unlike after the first save, so receivables
            // withdrawn by the edit do not count against the rebuilt ones.
            EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), c.receivables);
            // The sum is compared, so the check holds however the total is split between the
            // instalments.
            EXPECT_EQ(receivablesTotal(id), money(c.editedTotal));
        }

        // Deleted.
        f->boxes().clear();
        // The answer is queued before the press, because the question is asked while the press is
        // running.
        f->boxes().answer(mrYes);
        ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
        EXPECT_EQ(f->boxes().texts(),
                  (QStringList{QStringLiteral("Deseja Excluir este Pedido ?"), QStringLiteral("Pedido de venda cancelado com sucesso!!")}));
        // Deleting keeps the order's row and marks it 'I', so its status can still be read by
        // number.
        EXPECT_EQ(stored("ODS_STATUS", id), QStringLiteral("I"));
        EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);
        // Stock movements and receivables must not stay active once the order is cancelled, or
        // they would go on counting for a sale that no longer exists.
        EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
        EXPECT_FALSE(window()->module().HasOrder());
    }
}

TEST_F(OrderFormTest, headerKeysRefuseUnknownCodesAndKeepTheFocus)
{
    struct Case {
        const char* edit;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"dbeIdCompany", "9", "O campo Empresa é inválido"},
        {"dbeTypeOperationId", "99", "O campo Tipo de Operação é inválido"},
        {"dbePeop", "77", "O campo cliente é inválido"},
        {"dbePaymentId", "99", "O campo forma de pagamento é inválido"},
        {"dbeIdSalesMan", "9", "O Campo Vendedor é Inválido"},
    };
    // The header is valid to begin with, so each case below breaks one further field and the
    // message can be traced to it.
    keyHeader(kOrderType);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        f->boxes().clear();
        f->type(QString::fromLatin1(c.edit), QString::fromLatin1(c.code));
        f->key(QString::fromLatin1(c.edit), Qt::Key_Return);
        // One message is expected although the fields of earlier cases still hold refused codes:
        // Enter checks the field it is pressed in, not the whole header.
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f->boxes().last().caption, QStringLiteral("AVISO"));
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.edit));
    }
    // Letters never reach a code edit.
    f->type(QStringLiteral("dbePeop"), QStringLiteral("1a2"));
    // The letter is dropped and the digits around it are kept, so "1a2" becomes 12 instead of
    // being refused as a whole.
    EXPECT_EQ(f->text(QStringLiteral("dbePeop")), QStringLiteral("12"));
}

TEST_F(OrderFormTest, headerKeysFillTheOrderAndMoveOn)
{
    // Set before the new order is started, so the default payment is already in place when the
    // operation asks for it.
    setParameter(QStringLiteral("PAYMENT"), QStringLiteral("2"));
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    // The company of the COMPANY parameter is looked up at once.
    EXPECT_EQ(f->text(QStringLiteral("dbeCompanyName")), QStringLiteral("LOJA MODELO LTDA"));
    EXPECT_EQ(f->focused(), QStringLiteral("dbeTypeOperationId"));
    // Any key in the company edit but Enter forgets the company shown.
    f->key(QStringLiteral("dbeIdCompany"), Qt::Key_F9 + 0, Qt::NoModifier);
    // Closes the search the key may have opened, so the next key goes to the order window again.
    f->cancelSearch();
    EXPECT_EQ(f->text(QStringLiteral("dbeCompanyName")), QString());
    // The code itself was kept, so Enter alone looks the company up again.
    f->key(QStringLiteral("dbeIdCompany"), Qt::Key_Return);
    EXPECT_EQ(f->text(QStringLiteral("dbeCompanyName")), QStringLiteral("LOJA MODELO LTDA"));

    // A quote moves no money: the default payment and its first due date come with it.
    f->type(QStringLiteral("dbeTypeOperationId"), QString::number(kQuoteType));
    f->key(QStringLiteral("dbeTypeOperationId"), Qt::Key_Return);
    EXPECT_EQ(f->text(QStringLiteral("dbeTypeOperDesc")), QStringLiteral("ORÇAMENTO"));
    EXPECT_EQ(f->focused(), QStringLiteral("dbePeop"));
    EXPECT_EQ(f->text(QStringLiteral("dbePaymentId")), QStringLiteral("2"));
    EXPECT_EQ(f->text(QStringLiteral("dbePaymentDesc")), QStringLiteral("BOLETO  2X"));
    const ClientDataSet* order = window()->module().cdsOrderSale;
    // The first due date of payment 2 is counted from the order's own date, 30 days on, not from
    // the day the payment was entered.
    EXPECT_EQ(order->FieldByName(QStringLiteral("ODS_ONEVENCTO"))->asDate(),
              order->FieldByName(QStringLiteral("ODS_DATE"))->asDate().addDays(30));
    // An order that moves money drops it again.
    f->type(QStringLiteral("dbeTypeOperationId"), QString::number(kOrderType));
    f->key(QStringLiteral("dbeTypeOperationId"), Qt::Key_Return);
    // The default must not linger here: for an order that moves money the clerk has to choose the
    // payment.
    EXPECT_EQ(f->text(QStringLiteral("dbePaymentId")), QString());

    f->type(QStringLiteral("dbePeop"), QString::number(kBruno));
    f->key(QStringLiteral("dbePeop"), Qt::Key_Return);
    EXPECT_EQ(f->text(QStringLiteral("dbePeopName")), QStringLiteral("BRUNO COMERCIO LTDA"));
    // The focus goes to the customer's name, not straight to the payment.
    EXPECT_EQ(f->focused(), QStringLiteral("dbePeopName"));
    f->type(QStringLiteral("dbePaymentId"), QString::number(kCash));
    f->key(QStringLiteral("dbePaymentId"), Qt::Key_Return);
    EXPECT_EQ(f->focused(), QStringLiteral("dtOneVcto"));
    f->type(QStringLiteral("dbeIdSalesMan"), QString::number(kSalesman));
    f->key(QStringLiteral("dbeIdSalesMan"), Qt::Key_Return);
    EXPECT_EQ(f->text(QStringLiteral("DBEdit2")), QStringLiteral("JOAO VENDEDOR"));
    // The salesman is the last header field, so the focus lands on the button that adds the first
    // item.
    EXPECT_EQ(f->focused(), QStringLiteral("btnInserirItem"));
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(OrderFormTest, theFirstDueDateCannotComeBeforeTheOrder)
{
    // The order is complete and its payment has due dates, so the date set below is the one thing
    // wrong.
    keyHeader(kOrderType, kAna, kBillet2);
    f->boxes().clear();
    const QDate day = window()->module().cdsOrderSale->FieldByName(QStringLiteral("ODS_DATE"))->asDate();
    // Picked in the calendar, then left for the salesman.
    f->key(QStringLiteral("dtOneVcto"), Qt::Key_Home);
    // The date is set on the control directly, one day before the order; nothing is refused yet,
    // as the check waits for the field to be left.
    window()->dtOneVcto->setDate(day.addDays(-1));
    // The key matters for where it goes: it takes the focus to the salesman, which leaves the date
    // field and sets off the check. End itself types nothing.
    f->key(QStringLiteral("dbeIdSalesMan"), Qt::Key_End);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda")});
    // The refusal pulls the focus back from the salesman to the date.
    EXPECT_EQ(f->focused(), QStringLiteral("dtOneVcto"));
}

TEST_F(OrderFormTest, aCounterOrderNeedsAPaymentTheCounterKnows)
{
    // Cash is accepted for the same operation first, so the message below comes from the payment
    // code and not from the operation.
    keyHeader(kEcfType, kAna, kCash);
    f->boxes().clear();
    f->type(QStringLiteral("dbePaymentId"), QString::number(kNoEcfCode));
    f->key(QStringLiteral("dbePaymentId"), Qt::Key_Return);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Forma de Pagamento inexistente no Emissor Fiscal!")});
    EXPECT_EQ(f->focused(), QStringLiteral("dbePaymentId"));
}

TEST_F(OrderFormTest, answeringNoToTheOverdueTitlesDropsTheNewOrder)
{
    // Switches on the warning about overdue titles; it has to be set before the customer is keyed,
    // as that is when the question comes.
    setParameter(QStringLiteral("WARNTITLEPAY"), QStringLiteral("1"));
    // An open title of the customer that fell due ten days ago, which makes it overdue whatever
    // day the test runs.
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, PEO_ID, COP_ID, ACR_VALUE, ACR_STATUS, ACR_DATEVENCTO, ACR_SYSDATE, "
                        "ACR_NUMBERPARC) VALUES (900, 1, 1, 50, 'O', DATEADD(-10 DAY TO CURRENT_DATE), DATEADD(-40 DAY TO CURRENT_DATE), '1/1')"));
    // Keyed field by field instead of through keyHeader: the order is dropped at the customer, so
    // there would be no payment or salesman left to key.
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    f->type(QStringLiteral("dbeTypeOperationId"), QString::number(kOrderType));
    f->key(QStringLiteral("dbeTypeOperationId"), Qt::Key_Return);
    f->boxes().answer(mrNo);
    f->type(QStringLiteral("dbePeop"), QString::number(kAna));
    f->key(QStringLiteral("dbePeop"), Qt::Key_Return);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Cliente com Duplicata(s) atrasada(s) no Financeiro, Deseja continuar ?")});
    // Answering No abandons the whole order, not just the customer: the window leaves editing and
    // a new order can be started.
    EXPECT_FALSE(window()->module().Editing());
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnInsert")));
}

TEST_F(OrderFormTest, aRefusedSaveKeepsTheOrderOpenAndWritesNothing)
{
    keyHeader(kOrderType, kAna, kCash);
    EXPECT_EQ(save(), 0);
    // The print question is missing from the list, which shows the save stopped at the refusal.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Pedido sem Items de Venda!")});
    EXPECT_TRUE(window()->module().Editing());
    // Checked in the database, since the window still holds the order and could not show a header
    // written too early.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);

    // The order's fixed discount is spread over its items.
    addItemOnForm({kBeans, "2"});
    // A fixed discount is an amount for the whole order: 2 x 8,50 = 17,00, less 0,50 gives the
    // 16,50 checked below.
    f->choose(QStringLiteral("rgTypeDescto"), QStringLiteral("Fixo"));
    f->type(QStringLiteral("reVlrDscto"), QStringLiteral("0,50"));
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))), money("16.50"));
    // The discount box starts empty again.
    EXPECT_EQ(f->text(QStringLiteral("reVlrDscto")), QStringLiteral("0,00"));
}

// Regression: "Total Produtos" and "Qtde" stayed blank while the items were keyed.
TEST_F(OrderFormTest, theItemTotalsFollowTheItemsAsTheyAreKeyed)
{
    keyHeader(kOrderType, kAna, kCash);
    addItemOnForm({kBeans, "2"});
    // 2 x 8,50 = 17,00, shown before any save.
    EXPECT_EQ(f->text(QStringLiteral("dbeVlrUnit")), QStringLiteral("17,00"));
    EXPECT_EQ(f->text(QStringLiteral("dbeQtde")), QStringLiteral("2,00"));
    addItemOnForm({kRice, "1"});
    // One rice at 25,90 on top of 17,00 makes 42,90, and the quantity adds up across products: 2 +
    // 1 = 3.
    EXPECT_EQ(f->text(QStringLiteral("dbeVlrUnit")), QStringLiteral("42,90"));
    EXPECT_EQ(f->text(QStringLiteral("dbeQtde")), QStringLiteral("3,00"));
    // The rice added last is the current item, so removing it must bring back the totals of the
    // beans alone.
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn4"))); // "Excluir" of the current item
    EXPECT_EQ(f->text(QStringLiteral("dbeVlrUnit")), QStringLiteral("17,00"));
    EXPECT_EQ(f->text(QStringLiteral("dbeQtde")), QStringLiteral("2,00"));
}

// Regression: a failure before the write (the header's lookups here) reached the day
// log only, and the window went on as if the order had been saved.
TEST_F(OrderFormTest, aFailureBeforeTheWriteShowsItsErrorBox)
{
    keyHeader(kOrderType, kAna, kCash);
    addItemOnForm({kRice, "1"});
    f->boxes().clear();
    // Closed after the items are keyed, because adding them still needs the database; the first
    // lookup of the save then fails.
    SqlConection().close();
    // Pressed directly and not through save(), which would queue an answer to a print question
    // that must not come here.
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    ASSERT_EQ(f->boxes().count(), 1) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("ERRO"));
    // Only the fixed opening is compared, as the rest is the error's own text.
    EXPECT_TRUE(f->boxes().last().text.startsWith(QStringLiteral("Erro ao executar a operação: ")))
        << f->boxes().last().text.toStdString();
    EXPECT_TRUE(window()->module().Editing()) << "the order stays open for another try";
}

TEST_F(OrderFormTest, theChangeDialogFollowsASaveThatMovesMoney)
{
    // Without this parameter no change dialog follows the save.
    setParameter(QStringLiteral("SHOWFORMPAYBACK"), QStringLiteral("1"));
    keyHeader(kOrderType, kAna, kBillet2);
    addItemOnForm({kRice, "2"});
    // The texts are gathered while the dialog is open and compared after the save, when its
    // widgets may be gone.
    struct Seen {
        QString total, change, changeLabel, balance, balanceLabel;
    } seen;
    f->modals().then([&seen](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Resumo Recebimento"));
        // Reads an edit or a label by its object name; a missing control gives an empty text, so
        // the comparison fails instead of the test crashing.
        const auto text = [dialog](const char* name) {
            QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
            if (auto* e = qobject_cast<QLineEdit*>(w))
                return e->text();
            auto* l = qobject_cast<QLabel*>(w);
            return l ? l->text() : QString();
        };
        seen.total = text("rcVlrTotal");
        // Enter makes the dialog work out the change: 60,00 - 51,80 = 8,20. With 40,00 the result
        // is -11,80, and the label turns from change to balance owed.
        TypeInto(dialog, "rcVlrRecebido", QStringLiteral("60"), true);
        seen.change = text("rcVlrTroco");
        seen.changeLabel = text("lblVlr");
        TypeInto(dialog, "rcVlrRecebido", QStringLiteral("40"), true);
        seen.balance = text("rcVlrTroco");
        seen.balanceLabel = text("lblVlr");
        Click(dialog, "btnConfirma");
    });
    // The save runs the queued step inside itself and returns once the dialog is confirmed.
    EXPECT_GT(save(), 0);
    EXPECT_EQ(seen.total, QStringLiteral("51,80"));
    EXPECT_EQ(seen.change, QStringLiteral("8,20"));
    EXPECT_EQ(seen.changeLabel, QStringLiteral("Valor Troco"));
    EXPECT_EQ(seen.balance, QStringLiteral("-11,80"));
    EXPECT_EQ(seen.balanceLabel, QStringLiteral("Saldo Devedor"));
    // Then the print question, as without it.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Deseja Fazer a Impressão do Pedido ?")});
}

TEST_F(OrderFormTest, newForgetsTheTotalOfTheOrderEditedBefore)
{
    // Regression: "Novo" after editing another order kept that order's total and
    // operation, and its credit check counted them.
    const int id = enterOrder(kOrderType, {{kRice, "2"}}, kBillet2);
    ASSERT_GT(id, 0);
    load(id);
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    // Editing remembers the saved total, 2 x 25,90 = 51,80, together with the operation; these are
    // the values a new order must not inherit.
    EXPECT_EQ(window()->formState().previousTotal, money("51.80"));
    EXPECT_EQ(window()->formState().editTypeOperationId, kOrderType);
    f->press(QStringLiteral("btnCancel"));
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    // Checked after the new order is started, which is when both have to be back at zero.
    EXPECT_EQ(window()->formState().previousTotal, Money());
    EXPECT_EQ(window()->formState().editTypeOperationId, 0);
}

TEST_F(OrderFormTest, aClerkNeedsTheSupervisorsPasswordUnlessNothingMoves)
{
    // The password is stored in its encoded form, as the consent dialog compares what is typed
    // with the supervisor's record.
    exec(QStringLiteral("UPDATE USERS SET USU_PASSWORD = :P WHERE USU_ID = 1"), {{QStringLiteral("P"), EncodePassword(QStringLiteral("4321"))}});
    // Both orders are entered while the supervisor is logged on, so no password is asked before
    // the clerk takes over.
    const int order = enterOrder(kOrderType, {{kRice, "1"}}, kBillet2);
    const int quote = enterOrder(kQuoteType, {{kRice, "1"}}, kCash);
    ASSERT_GT(order, 0);
    ASSERT_GT(quote, 0);
    // The window stays open across the change of user, so the consent must look at the session at
    // the time of the action, not when the window was opened.
    logOnAs(2);
    const auto password = [this](const char* typed) {
        // Queued ahead of the press that opens the dialog; `typed` is a plain pointer, so pass a
        // literal.
        f->modals().then([typed](QWidget* dialog) {
            TypeInto(dialog, "edtSenha", QString::fromLatin1(typed));
            Click(dialog, "BitBtn1");
        });
    };

    load(order);
    f->boxes().clear();
    password("1111");
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    // The wrong password ends the deletion at once: the question whether to delete is not among
    // the messages.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Senha de Supervisor Inválida!")});
    EXPECT_EQ(stored("ODS_STATUS", order), QStringLiteral("O"));

    f->boxes().clear();
    password("4321");
    f->boxes().answer(mrYes);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    // The box at index 0 is the delete question. value() gives an empty text when the second box
    // is missing, where indexing would go out of range.
    EXPECT_EQ(f->boxes().texts().value(1), QStringLiteral("Pedido de venda cancelado com sucesso!!"));
    EXPECT_EQ(stored("ODS_STATUS", order), QStringLiteral("I"));

    // The quote moves neither money nor goods: nobody is asked.
    const int shown = f->modals().shownCount();
    load(quote);
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_TRUE(window()->module().Editing());
    EXPECT_EQ(f->modals().shownCount(), shown);
}

TEST_F(OrderFormTest, anOrderCancelledAtTheCounterIsHandedBackBeforeItCanBeEdited)
{
    const int id = enterOrder(kEcfType, {{kRice, "1"}}, kCard);
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // Stands in for the counter, which took the order over and then cancelled it. Written straight
    // to the database, so the order has to be loaded afterwards for the window to notice.
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S', ODS_CANCEL = 'S', ODS_DATEHRCANCEL = '01/01/2024 10:00' "
                        "WHERE ODS_ID = :ID"),
         byOrder(id));
    load(id);
    EXPECT_EQ(window()->StatusBar1->panelText(0), QStringLiteral("Reenviar a Pré-Venda ECF - CTR+R"));
    f->boxes().clear();
    // The result of the press is not asserted, because the refusal shows in the message and in the
    // window not editing.
    f->press(QStringLiteral("btnEdit"));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Venda cancelada no PAF-ECF")});
    EXPECT_FALSE(window()->module().Editing());

    f->boxes().clear();
    f->boxes().answer(mrYes);
    // Ctrl+R is answered with Yes, queued above, since the question comes up while the key is
    // being handled.
    f->key(QStringLiteral("edtCodigo"), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Deseja Reenviar a Pré-Venda para o ECF ?")});
    // The exported flag going from 'S' to 'N' is what opens the order for editing again: the
    // cancel mark stays at 'S', and yet the edit below is let through.
    EXPECT_EQ(stored("ODS_EXPORTED", id), QStringLiteral("N"));
    EXPECT_EQ(stored("ODS_CANCEL", id), QStringLiteral("S")); // nothing else changes
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_TRUE(window()->module().Editing());
}

} // namespace
