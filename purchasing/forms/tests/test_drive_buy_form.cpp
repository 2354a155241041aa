// The purchase invoice window driven as a clerk drives it, on the seeded shop: an
// outside invoice keyed, saved, loaded, edited, posted again and deleted; the save's
// refusals with their focus; the referenced-document dialog; the column chooser;
// the status bar following the invoice.

#include "purchasing/forms/tests/InvoiceWindowFixture.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PanelStatusBar.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmDriveBuy.h"

#include <QAction>
#include <QListWidget>

using namespace purchasetest;

namespace {

// The binding the queries below share: each of them names its one parameter :ID.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// One row as typed into the item editor. Quantity and total stay text because they go in as
// keystrokes, and product 0 means the editor's product is left as it stands.
struct ItemKeys {
    int product;
    const char* quantity;
    const char* total;
};

class DriveBuyForm : public InvoiceWindowFixture<PurchaseFixture>
{
protected:
    // Reads the dataset through the window at the moment of the call, so the result is the live
    // state of the invoice and not a copy.
    ClientDataSet* shown() const { return window()->module().cdsDriveBuy; }

    // Return is what makes the window check the code, so a refusal's message and focus can be read
    // straight after this call.
    void keyed(const char* edit, int code)
    {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    }
    // "&Novo", "Terceiro", the document and the header's codes.
    void keyHeader(int supplier = kPaulista, int payment = kThreeTimes, int number = 4321)
    {
        // Queued before the press, because the dialog has to be answered while the press is still
        // running.
        f->modals().then([this](QWidget* dialog) { f->within(dialog, [this] { f->press(QStringLiteral("btnOk")); }); });
        ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
        EXPECT_EQ(f->focused(), QStringLiteral("dbeModel"));
        f->type(QStringLiteral("dbeModel"), QStringLiteral("55"));
        f->type(QStringLiteral("dbeSerie"), QStringLiteral("1"));
        f->type(QStringLiteral("dbeNumber"), QString::number(number));
        // The key is built from the same number as the document, 4321 unless the caller gives
        // another, so that header and key agree.
        f->paste(QStringLiteral("dbeKeyAccess"), ValidNfeKey(number));
        keyed("dbeTypeOperationId", kPurchase);
        keyed("dbeSupId", supplier);
        keyed("dbePaymentId", payment);
    }
    // The item editor as the next modal window: product, quantity, total, "&Gravar".
    void queueItem(const ItemKeys& item)
    {
        // This just queues the step; the caller must then press the button that opens the editor.
        // The item is captured by value because the step runs after this function has returned.
        f->modals().then([this, item](QWidget* dialog) {
            f->within(dialog, [this, item] {
                // An edit passes product 0, as in {0, "6", "60"}, which changes quantity and total
                // but keeps the product.
                if (item.product > 0) {
                    f->type(QStringLiteral("dbeProduct"), QString::number(item.product));
                    f->key(QStringLiteral("dbeProduct"), Qt::Key_Return);
                }
                f->type(QStringLiteral("dbeQuantidy"), QString::fromLatin1(item.quantity));
                f->type(QStringLiteral("dbcValueTot"), QString::fromLatin1(item.total));
                f->key(QStringLiteral("dbcValueTot"), Qt::Key_Return);
                f->press(QStringLiteral("btnPost"));
                // An editor still visible after "&Gravar" has refused the item. Cancelling closes
                // it, so that the modal window does not stay open over the rest of the test.
                if (f->form()->isVisible())
                    f->press(QStringLiteral("btnCancel"));
            });
        });
    }
    void addItem(const ItemKeys& item)
    {
        queueItem(item);
        ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
        // No step left over proves that the editor did open and was answered.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    // Returns the id the window shows once the module has left editing, or 0 when the press failed
    // or the save was refused and the invoice is still being edited.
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
    QString panel(int index) const { return window()->StatusBar1->panelText(index); }
};

// Follows the stock and the payables through the whole life of one invoice: 100 + 20 = 120 when
// keyed, 60 + 20 = 80 after the edit, and no rice in stock once deleted.
TEST_F(DriveBuyForm, anOutsideInvoiceIsKeyedSavedEditedPostedAgainAndDeleted)
{
    keyHeader();
    EXPECT_EQ(f->text(QStringLiteral("dbeSupName")), QStringLiteral("DISTRIBUIDORA PAULISTA"));
    EXPECT_EQ(f->text(QStringLiteral("dbeOccDesc")), QStringLiteral("COMPRAS DE MERCADORIA"));
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnInserirItem")));
    addItem({kRice, "10", "100"});
    addItem({kBeans, "4", "20"});
    EXPECT_EQ(shown()->FieldByName(QStringLiteral("DVB_STATUS"))->asString(), QStringLiteral("O"));
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(f->isEnabled(QStringLiteral("btnInserirItem")));
    // The kThreeTimes payment splits the total into three instalments, one payable row apiece.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id)), 3);
    EXPECT_EQ(directStock(kRice), money("10"));

    // The invoice is left and then loaded by its id, so the checks that follow are on what was
    // stored, not on what was keyed.
    f->press(QStringLiteral("btnCancel"));
    load(id);
    EXPECT_EQ(shown()->FieldByName(QStringLiteral("DVB_ID"))->asInteger(), id);
    EXPECT_EQ(window()->module().cdsItemDriveBuy->RecordCount(), 2);
    EXPECT_EQ(panel(0), QStringLiteral("Situação: Aberto"));
    EXPECT_EQ(panel(2), QStringLiteral(" WebServer: HOMOLOGAÇÃO"));
    EXPECT_EQ(f->text(QStringLiteral("dbeVlrTotalGeral")), QStringLiteral("120,00"));

    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_EQ(f->focused(), QStringLiteral("dbeBudId"));
    // "btnAlterar" works on the current row, so the cursor is put on the rice first; otherwise the
    // beans could be the item changed.
    ASSERT_TRUE(window()->module().cdsItemDriveBuy->Locate(QStringLiteral("PRD_ID"), kRice));
    queueItem({0, "6", "60"});
    ASSERT_TRUE(f->press(QStringLiteral("btnAlterar")));
    // The same id must come back: posting again updates the invoice and does not make a second
    // one.
    EXPECT_EQ(save(), id);
    EXPECT_EQ(directStock(kRice), money("6"));
    // The sum runs over the invoice's payables whatever their status. 80 shows that the first 120
    // was replaced; had the new rows been added to the old ones it would be 200.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id))), money("80"));

    f->boxes().answer(mrYes);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Deseja Excluir ?")});
    // Deleting keeps the row and marks it 'I'. The stock entry is taken back, and loading the same
    // id then finds no invoice.
    EXPECT_EQ(value(QStringLiteral("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id)).toString(), QStringLiteral("I"));
    EXPECT_EQ(directStock(kRice), Money());
    load(id);
    EXPECT_FALSE(window()->module().HasInvoice());
}

// Each case starts from a valid header, spoils one thing and expects one message, the focus on the
// field at fault and the keyed invoice still open.
TEST_F(DriveBuyForm, aRefusedSaveWarnsAndFocusesTheFieldOnItsPage)
{
    const struct {
        const char* name;
        // Runs after the header is keyed and before the save, so it can both add what is missing
        // and break what was right.
        std::function<void()> spoil;
        const char* message;
        const char* focus;
    } cases[] = {
        {"no_items", [] {}, "Nota Fiscal sem Item de Entrada!", "btnInserirItem"},
        {"no_series",
         [this] {
             // The item comes first so that the empty series is the fault left for the save to
             // name, not the missing item of the case above.
             addItem({kRice, "1", "10"});
             f->type(QStringLiteral("dbeSerie"), QString());
         },
         "O Campo Série deve ser preenchido!", "dbeSerie"},
        {"freight_to_pay_without_a_carrier",
         [this] {
             // Again an item first; ticking the freight is then what makes the carrier's code
             // compulsory.
             addItem({kRice, "1", "10"});
             f->tick(QStringLiteral("dbcPrepaid"), true);
         },
         "O Campo Transporte deve ser preenchido!", "dbeTprId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyHeader();
        c.spoil();
        // Drops whatever was shown while keying, so the comparison below sees the save's message
        // alone.
        f->boxes().clear();
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        EXPECT_TRUE(window()->module().Editing());
        // A refused save leaves the window editing, so it has to be cancelled before the next case
        // can start a new invoice.
        ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    }
    // None of the three refused saves may leave a header row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY")), 0);
}

TEST_F(DriveBuyForm, aHeaderCodeIsCheckedOnEnterAndKeepsTheFocusWhenRefused)
{
    keyHeader();
    keyed("dbePaymentId", 66);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O campo forma de pagamento é inválido")});
    EXPECT_EQ(f->focused(), QStringLiteral("dbePaymentId"));
    // The recorded texts add up until cleared, and the next check expects a list of exactly one.
    f->boxes().clear();
    // The carrier's field is on another page, which must be the current one for the field to take
    // the focus.
    window()->pgcDados->setCurrentWidget(window()->tsTransport);
    keyed("dbeTprId", 8);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Transporte é inválido")});
    EXPECT_EQ(f->focused(), QStringLiteral("dbeTprId"));
}

TEST_F(DriveBuyForm, aReferencedDocumentIsKeyedThroughItsDialog)
{
    keyHeader();
    addItem({kRice, "1", "10"});
    const QString key = ValidNfeKey(55);
    window()->pgcDados->setCurrentWidget(window()->tsReturn);
    f->modals().then([this, key](QWidget* dialog) {
        f->within(dialog, [this, key] {
            EXPECT_EQ(f->focused(), QStringLiteral("dbeKey"));
            // 43 digits are one short of the 44 an access key has: the dialog warns, stays open
            // and keeps the focus in the key.
            f->type(QStringLiteral("dbeKey"), key.left(43));
            f->press(QStringLiteral("btnPost"));
            EXPECT_EQ(f->focused(), QStringLiteral("dbeKey"));
            // The leading letter is dropped as it is typed and takes up no room, so the 44 digits
            // behind it still fit.
            f->type(QStringLiteral("dbeKey"), QStringLiteral("A") + key);
            EXPECT_EQ(f->text(QStringLiteral("dbeKey")), key) << "letters are refused";
            f->press(QStringLiteral("btnPost"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnIncluirRet")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("A Chave da NF-e deve ter 44 caracteres!")});
    // The second time the dialog is left by "btnSair". The row it had started must go with it, and
    // the count stays at 1.
    f->modals().then([this](QWidget* dialog) { f->within(dialog, [this] { f->press(QStringLiteral("btnSair")); }); });
    ASSERT_TRUE(f->press(QStringLiteral("btnIncluirRet")));
    EXPECT_EQ(window()->module().cdsInvoiceReturn->RecordCount(), 1) << "a dialog left without Gravar keeps nothing";
    // The reference is stored together with the invoice's own save and is then found under the
    // invoice's id.
    const int id = save();
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT IVR_KEY FROM INVOICERETURN WHERE DVB_ID = :ID"), byId(id)).toString(), key);
}

TEST_F(DriveBuyForm, theColumnChooserHidesTheColumnsTickedForTheUser)
{
    keyHeader();
    DBGrid* grid = f->control<DBGrid>(QStringLiteral("dbgItem"));
    ASSERT_NE(grid, nullptr);
    // The column is looked up by its title, so the test does not depend on the grid's order; -1
    // remains when there is none and stops the test.
    int margin = -1;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->columnTitle(c) == QLatin1String("Margem"))
            margin = c;
    ASSERT_GE(margin, 0);
    f->modals().then([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("cbColumn"));
        ASSERT_NE(list, nullptr);
        // A tick in this list means hide, so checking "Margem" must make the column invisible.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == QLatin1String("Margem"))
                list->item(i)->setCheckState(Qt::Checked);
        // Closing the dialog is enough to apply the choice; no button is pressed.
        dialog->close();
    });
    window()->acDefineColumns->trigger();
    EXPECT_FALSE(grid->columnVisible(margin));
    // The choice is kept as one row for user 1 under the grid's stored name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM COLUMNGRID WHERE CGR_NAME = 'GRIDSALE' AND USU_ID = 1")), 1);
}

} // namespace
