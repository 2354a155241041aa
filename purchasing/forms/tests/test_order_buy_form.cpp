// The purchase order window driven as a clerk drives it, on the seeded shop: an order
// keyed, saved, loaded, edited, posted again and cancelled; refusals with their
// focus; the sale price changed from an item with and without the supervisor; and an
// order file imported after its missing product was registered.

#include "purchasing/tests/OrderFixture.h"

#include "core/base/Config.h"
#include "core/forms/FormWindows.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmImportOrderBuy.h"
#include "purchasing/forms/TFrmOrderBuy.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"
#include "registrations/forms/TFrmProduct.h"

#include <QFile>
#include <QFileDialog>

using namespace purchasetest;

namespace {

// Binds the :ID parameter of the queries below.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// What is typed into the item dialog. Quantity and unit value are text because they go in as
// keystrokes; a product of 0 leaves the product field alone, as when an existing item is changed.
struct ItemKeys {
    int product;
    const char* quantity;
    const char* unit;
};

class OrderBuyForm : public OrderFixture
{
protected:
    static void SetUpTestSuite() { RegisterPurchasingForms(); }

    void SetUp() override
    {
        // The base fixture goes first because the connection uses its path, and the form is
        // created last, once configuration and connection are ready. If the connection fails, the
        // test body is skipped but TearDown still runs, where resetting an empty f is harmless.
        OrderFixture::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmOrderBuy"));
    }
    void TearDown() override
    {
        // Undoes SetUp from the top down: the form goes before the data modules, and those before
        // the connection is closed. The base fixture is torn down last.
        f.reset();
        delete &DmSupplier();
        delete &DmProduct();
        SqlConection().close();
        Config() = TConfig();
        OrderFixture::TearDown();
    }

    TFrmOrderBuy* window() const { return f->as<TFrmOrderBuy>(); }
    ClientDataSet* shown() const { return window()->module().cdsOrderBuy; }
    ClientDataSet* shownItems() const { return window()->module().cdsItemOrderBuy; }

    // Return is what makes the form take the typed code, so the focus checks that follow a call
    // see where the form went next.
    void keyed(const char* edit, int code)
    {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    }
    // Keys an order up to the point where items can be added, checking after each Return that the
    // form moves the focus on. The company is left as the form proposes it. A failed ASSERT here
    // leaves just this helper, and the calling test goes on.
    void keyHeader(int supplier = kPaulista, int payment = kThreeTimes)
    {
        ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
        EXPECT_EQ(f->focused(), QStringLiteral("dbeOdbNumber"));
        f->type(QStringLiteral("dbeOdbNumber"), QStringLiteral("pc-1"));
        f->key(QStringLiteral("dbeOdbNumber"), Qt::Key_Return);
        EXPECT_EQ(f->focused(), QStringLiteral("dbeIdCompany"));
        keyed("dbeTypeOperationId", kOrderType);
        EXPECT_EQ(f->focused(), QStringLiteral("dtVenda"));
        keyed("dbePaymentId", payment);
        EXPECT_EQ(f->focused(), QStringLiteral("dtOneVcto"));
        keyed("dbeSupId", supplier);
        EXPECT_EQ(f->focused(), QStringLiteral("btnInserirItem"));
    }
    // The item dialog as the next modal window: product, quantity, unit value, "&Gravar".
    void queueItem(const ItemKeys& item)
    {
        // The step must be queued before the button is pressed, since the press does not return
        // until the modal dialog closes. The item is captured by value because a caller may pass a
        // temporary that is gone by the time the dialog opens.
        f->modals().then([this, item](QWidget* dialog) {
            // Inside within() the driver's names refer to the dialog's controls; afterwards they
            // refer to the order window again.
            f->within(dialog, [this, item] {
                if (item.product > 0) {
                    f->type(QStringLiteral("dbeProduct"), QString::number(item.product));
                    f->key(QStringLiteral("dbeProduct"), Qt::Key_Return);
                    EXPECT_EQ(f->focused(), QStringLiteral("dbeQuantidy"));
                }
                f->type(QStringLiteral("dbeQuantidy"), QString::fromLatin1(item.quantity));
                f->type(QStringLiteral("dbcValueUnit"), QString::fromLatin1(item.unit));
                f->press(QStringLiteral("btnPost"));
                // A refused item leaves the dialog open. Cancelling it ends the modal loop, which
                // would otherwise keep the test waiting.
                if (f->form()->isVisible())
                    f->press(QStringLiteral("btnCancel"));
            });
        });
    }
    void addItem(const ItemKeys& item)
    {
        queueItem(item);
        ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
        // No step left over proves that the dialog really opened and was answered.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    // Returns the order's code, or 0 when the button could not be pressed or the module is still
    // editing, which is how a refused save shows itself.
    int save()
    {
        if (!f->press(QStringLiteral("btnPost")) || window()->module().Editing())
            return 0;
        return f->text(QStringLiteral("edtCodigo")).toInt();
    }
    void load(int id)
    {
        f->type(QStringLiteral("edtCodigo"), QString::number(id));
        f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    }
    QString writeFile(const QByteArray& bytes)
    {
        const QString file = TestEnv::newDir(QStringLiteral("orderform")) + QStringLiteral("/pedido.txt");
        QFile out(file);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    void answerFile(const QString& file)
    {
        // Answers the next modal window as a file dialog. Anything else is reported and dismissed,
        // so that a wrong window fails the test instead of blocking it.
        f->modals().then([file](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d) {
                ADD_FAILURE() << "expected a file dialog, got " << modal->windowTitle().toStdString();
                ModalDriver::dismiss(modal);
                return;
            }
            d->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(d)->accept();
        });
    }

    std::unique_ptr<FormDriver> f;
};

TEST_F(OrderBuyForm, anOrderIsKeyedSavedEditedPostedAgainAndCancelled)
{
    EXPECT_FALSE(f->isEnabled(QStringLiteral("btnInserirItem"))) << "nothing is edited yet";
    keyHeader();
    EXPECT_EQ(f->text(QStringLiteral("dbeSupName")), QStringLiteral("DISTRIBUIDORA PAULISTA"));
    EXPECT_EQ(f->text(QStringLiteral("dbeOccDesc")), QStringLiteral("COMPRAS DE MERCADORIA"));
    addItem({kRice, "10", "20"});
    addItem({kBeans, "4", "5"});
    // 10 x 20 + 4 x 5 = 220.
    EXPECT_EQ(f->text(QStringLiteral("dbeTotProducts")), QStringLiteral("220,00"));
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(f->isEnabled(QStringLiteral("btnInserirItem")));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_NUMBER FROM ORDERBUY WHERE ODB_ID = :ID"), byId(id)).toString(), QStringLiteral("PC-1"));
    // The three-times payment gives one payable for each instalment, created together with the
    // order.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID"), byId(id)), 3);
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(f->text(QStringLiteral("dbeVlrTotalGeral")), QStringLiteral("220,00"));

    load(id);
    EXPECT_EQ(shown()->FieldByName(QStringLiteral("ODB_ID"))->asInteger(), id);
    EXPECT_EQ(shownItems()->RecordCount(), 2);
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_EQ(f->focused(), QStringLiteral("dbeOdbNumber"));
    // The change and remove buttons act on the current row, so the item is located before each
    // press.
    ASSERT_TRUE(shownItems()->Locate(QStringLiteral("PRD_ID"), kRice));
    // Product 0 keeps the rice and changes the quantity from 10 to 6, at the same unit value of
    // 20.
    queueItem({0, "6", "20"});
    ASSERT_TRUE(f->press(QStringLiteral("btnAlterar")));
    ASSERT_TRUE(shownItems()->Locate(QStringLiteral("PRD_ID"), kBeans));
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn4")));
    EXPECT_EQ(save(), id);
    // Posting again must replace the first posting's effects, not add to them: rice stands at 6
    // and not 16, and the removed beans are back to zero.
    EXPECT_EQ(directStock(kRice), money("6"));
    EXPECT_EQ(directStock(kBeans), Money());
    // 6 x 20 = 120. Had the first posting's payables stayed, the sum would be 340.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID"), byId(id))), money("120"));

    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    // The recorder keeps the question as well as the closing message, so the order of the two is
    // checked too.
    EXPECT_EQ(f->boxes().texts(),
              (QStringList{QStringLiteral("Deseja Excluir este Pedido ?"), QStringLiteral("Pedido de compra cancelada com sucesso!!")}));
    // Cancelling keeps the row and marks it I. Loading its code afterwards finds no order and
    // leaves the focus on the code field.
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), byId(id)).toString(), QStringLiteral("I"));
    EXPECT_EQ(directStock(kRice), Money());
    load(id);
    EXPECT_FALSE(window()->module().HasOrder());
    EXPECT_EQ(f->focused(), QStringLiteral("edtCodigo"));
}

TEST_F(OrderBuyForm, refusalsWarnAndKeepTheFocusOnTheirField)
{
    keyHeader();
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Pedido sem Items de Compra!")});
    EXPECT_EQ(f->focused(), QStringLiteral("btnInserirItem"));
    f->boxes().clear();
    keyed("dbeSupId", 404);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O campo Fornecedor é inválido")});
    EXPECT_EQ(f->focused(), QStringLiteral("dbeSupId"));
    f->boxes().clear();
    // A first due date before the issue date is refused when the field is left.
    f->type(QStringLiteral("dtOneVcto"), QStringLiteral("01012020"));
    // Typing into another field takes the focus off the date, and that is what sets off its check.
    f->type(QStringLiteral("dbeOccId"), QStringLiteral("1"));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda")});
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    EXPECT_FALSE(window()->module().Editing());

    // This order is posted through the fixture, without the window, and its status is then set to
    // P directly in the table. The window has to read that state when it loads the order.
    newOrder();
    ASSERT_TRUE(addOrderItem(kRice, "1", "10").ok());
    ASSERT_TRUE(postOrder().ok());
    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'P' WHERE ODB_ID = :ID"), byId(orderId()));
    load(orderId());
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Pedido já baixado no Financeiro!")});
    EXPECT_FALSE(window()->module().Editing());
    // An enabled insert button shows that the refused edit left the window ready for another
    // order.
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnInsert")));
}

TEST_F(OrderBuyForm, aDoubleClickOnAnItemChangesTheProductsSalePriceWithTheSupervisorsWord)
{
    keyHeader();
    addItem({kRice, "2", "10"});
    DBGrid* grid = f->control<DBGrid>(QStringLiteral("dbgItemNfe"));
    ASSERT_NE(grid, nullptr);
    // Queues the answers to one price dialog. It expects the price to start at 25,90 on each use,
    // so the product must have that price whenever the dialog opens.
    const auto priceDialog = [this](const char* typed) {
        f->modals().then([this, typed](QWidget* dialog) {
            f->within(dialog, [this, typed] {
                EXPECT_EQ(f->text(QStringLiteral("edtDescription")), QStringLiteral("ARROZ TIPO 1 5KG"));
                EXPECT_EQ(f->text(QStringLiteral("edtPrice")), QStringLiteral("25,90"));
                f->type(QStringLiteral("edtPrice"), QString::fromLatin1(typed));
                f->press(QStringLiteral("btnPost"));
            });
        });
    };
    // MARIA is a supervisor: nothing more is asked than the change itself.
    priceDialog("27,50");
    emit grid->doubleClicked(grid->model()->index(0, 0)); // the user's double click on the item
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Confirma a alteração do Preço de Venda do produto [ 1 - ARROZ TIPO 1 5KG ] de R$25,90 para R$27,50 ?")});
    // The order has not been saved yet, so the new price was written to the product at once, and
    // cancelling the order on the next line does not depend on it.
    EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = 1"))), money("27.5"));
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    // Puts back the starting price that the second half expects, both in the dialog and in its
    // last check.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 25.90 WHERE PRD_ID = 1"));

    // A clerk needs a supervisor's password; a wrong one changes nothing.
    exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (2, 'JOSE', 'JOSE', 'A', 0)"));
    // The last user field is 0, the same user type as in the row just inserted. The new session
    // takes effect without reopening the window.
    CurrentSession().logOn(path, {2, QStringLiteral("JOSE"), QStringLiteral("JOSE"), 0}, {kCompany, QStringLiteral("12345678000195")});
    keyHeader();
    addItem({kRice, "2", "10"});
    f->boxes().clear();
    priceDialog("30,00");
    // Steps are used in the order they were queued: the first answers the price dialog, this one
    // the password dialog that follows it.
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [this] {
            f->type(QStringLiteral("edtSenha"), QStringLiteral("errada"));
            f->key(QStringLiteral("edtSenha"), Qt::Key_Return);
        });
    });
    emit grid->doubleClicked(grid->model()->index(0, 0)); // the user's double click on the item
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    // The wrong password is the single message: the question confirming the change is not reached.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Senha de Supervisor Inválida!")});
    EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = 1"))), money("25.90"));
}

TEST_F(OrderBuyForm, anOrderFileIsImportedAfterItsMissingProductIsRegistered)
{
    // Semicolons separate the fields and decimals use a comma. The lines total 10 x 20 = 200 and 6
    // x 4 = 24. The second product is not registered yet, and its lower-case description shows
    // that registration stores it in capitals.
    const QString file = writeFile(
        "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal\r\n"
        "PC-77;09/03/2026;ARZ-01;ARROZ;7891000100103;10063021;10;UN;20,00;25,90;0,00;200,00\r\n"
        "PC-77;09/03/2026;NOVO-1;refrigerante cola 2l;7891000400104;22021000;6;UN;4,00;7,00;0,00;24,00\r\n");
    f->modals().then([this, file](QWidget* dialog) {
        f->within(dialog, [this, file] {
            EXPECT_FALSE(f->isEnabled(QStringLiteral("btnImport")));
            // Queued from inside the running step, so it is ready for the file dialog that the
            // next press opens over this one.
            answerFile(file);
            ASSERT_TRUE(f->press(QStringLiteral("btnLocalizar")));
            EXPECT_EQ(f->focused(), QStringLiteral("edtTypeOperation"));
            f->type(QStringLiteral("edtTypeOperation"), QString::number(kPurchase));
            f->key(QStringLiteral("edtTypeOperation"), Qt::Key_Return);
            EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Tipo de Operação Inválida!")}) << "an invoice's type";
            f->type(QStringLiteral("edtTypeOperation"), QString::number(kOrderType));
            f->key(QStringLiteral("edtTypeOperation"), Qt::Key_Return);
            EXPECT_EQ(f->text(QStringLiteral("edtTypeOperationDesc")), QStringLiteral("PEDIDO DE COMPRA"));
            f->type(QStringLiteral("edtSupplier"), QString::number(kPaulista));
            f->key(QStringLiteral("edtSupplier"), Qt::Key_Return);
            EXPECT_EQ(f->text(QStringLiteral("edtSupplierName")), QStringLiteral("DISTRIBUIDORA PAULISTA"));
            // Validating registers the missing product on the way, which is why both lines are
            // then counted and the import is allowed.
            ASSERT_TRUE(f->press(QStringLiteral("btnValidate")));
            EXPECT_EQ(f->text(QStringLiteral("lblTotal")), QStringLiteral(" Total de Produtos: 2"));
            EXPECT_TRUE(f->isEnabled(QStringLiteral("btnImport"))) << "the missing product was registered";
            f->press(QStringLiteral("btnImport"));
        });
    });
    // The order window and the import dialog each have a btnImport. This press opens the dialog;
    // the one inside within() runs the import.
    ASSERT_TRUE(f->press(QStringLiteral("btnImport")));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_BARCODE = '7891000400104' AND "
                                   "PRD_DESCRIPTION = 'REFRIGERANTE COLA 2L'")),
              1);
    // The import leaves an unsaved order open for editing. The file carries no payment terms, so
    // they are keyed before saving.
    ASSERT_TRUE(window()->module().Editing()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->text(QStringLiteral("dbeOdbNumber")), QStringLiteral("PC-77"));
    EXPECT_EQ(shownItems()->RecordCount(), 2);
    keyed("dbePaymentId", kThreeTimes);
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // 200 + 24 = 224, the sum of the file's two lines.
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODB_VALUETOTGERAL FROM ORDERBUY WHERE ODB_ID = :ID"), byId(id))), money("224"));
}

TEST_F(OrderBuyForm, aProductTheRegistrationRefusesIsLeftToTheProductForm)
{
    // An NCM the shop's table does not know: the product form refuses the product.
    const QString file = writeFile(
        "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal\r\n"
        "PC-78;09/03/2026;NOVO-9;PRODUTO NOVO;7891000500101;22029900;1;UN;4,00;7,00;0,00;4,00\r\n");
    f->modals().then([this, file](QWidget* dialog) {
        f->within(dialog, [this, file] {
            answerFile(file);
            ASSERT_TRUE(f->press(QStringLiteral("btnLocalizar")));
            f->type(QStringLiteral("edtTypeOperation"), QString::number(kOrderType));
            f->key(QStringLiteral("edtTypeOperation"), Qt::Key_Return);
            f->type(QStringLiteral("edtSupplier"), QString::number(kPaulista));
            f->key(QStringLiteral("edtSupplier"), Qt::Key_Return);
            ASSERT_TRUE(f->press(QStringLiteral("btnValidate")));
            // Validation is where the refusal appears. The product stays counted as missing, and
            // that keeps the import disabled.
            EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NCM não encontrado na base de dados, favor validar!")});
            EXPECT_EQ(f->text(QStringLiteral("lblMissing")), QStringLiteral(" Produtos não Encontrado(s): 1"));
            EXPECT_FALSE(f->isEnabled(QStringLiteral("btnImport")));
            // Once: validating again asks the product form once more, no loop.
            f->boxes().clear();
            ASSERT_TRUE(f->press(QStringLiteral("btnValidate")));
            EXPECT_EQ(f->boxes().texts().size(), 1);
            // Choosing the product form closes the import dialog, so the press that opened it
            // returns without an order in edition.
            ASSERT_TRUE(f->press(QStringLiteral("btnProductForm")));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnImport")));
    EXPECT_FALSE(window()->module().Editing()) << "the dialog was closed for the product form";
    QWidget* product = FindOpenForm(QStringLiteral("TFrmProduct"));
    ASSERT_NE(product, nullptr);
    // The product form opens already filled in from the file's line, ready for the clerk to
    // complete.
    EXPECT_EQ(static_cast<TFrmProduct*>(product)->dbeDescription->text(), QStringLiteral("PRODUTO NOVO"));
    f->boxes().clear();
    // While the product form is open, the window refuses to start another import and says so.
    ASSERT_TRUE(f->press(QStringLiteral("btnImport")));
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Para abrir a tela de [ Pedido de Compra ] a tela de Produto precisa ser fechada!")});
    // The pending product is cancelled before its form is deleted, and the form goes before
    // TearDown deletes the product data module.
    static_cast<TFrmProduct*>(product)->btnCancelClick();
    delete product;
}

} // namespace
