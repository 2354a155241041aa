/*
 * Brings up the order window for one test on its own shop database and plays the clerk's
 * keystrokes into it. SetUp builds configuration, connection, module, session and window in that
 * order, and TearDown takes them down from the window inward. The helpers build on one another:
 * enterOrder keys a header, adds the items through the modal dialog and saves. Steps for a modal
 * dialog have to be queued before the button that opens it is pressed.
 */
#include "sales/forms/tests/OrderFormFixture.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/devices/PrinterCapture.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/SalesForms.h"
#include "sales/forms/TFrmOrderSale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace salestest {

void TypeInto(QWidget* dialog, const char* control, const QString& text, bool enter)
{
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(control));
    if (!edit) {
        ADD_FAILURE() << dialog->windowTitle().toStdString() << " has no edit " << control;
        return;
    }
    // A widget gains the keyboard focus only in the active window, so without this wait the focus
    // handlers of the dialog might not run.
    if (!dialog->isActiveWindow()) {
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            ADD_FAILURE() << "the dialog did not become active";
    }
    edit->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    edit->selectAll();
    // The old text is deleted even when the new one is empty, so an empty text clears the field.
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
}

void Click(QWidget* dialog, const char* button)
{
    auto* b = dialog->findChild<QAbstractButton*>(QString::fromLatin1(button));
    // Qt ignores click() on a disabled button; reporting it here keeps a test from passing on a
    // press that did nothing.
    if (!b || !b->isEnabled()) {
        ADD_FAILURE() << dialog->windowTitle().toStdString() << " cannot press " << button;
        return;
    }
    b->click();
}

void OrderFormFixture::SetUpTestSuite()
{
    RegisterSalesForms();
}

void OrderFormFixture::SetUp()
{
    SalesFixture::SetUp();
    // The configuration is global, so it is reset to defaults first; otherwise settings of an
    // earlier test would leak in.
    Config() = TConfig();
    Config().User_Name = QStringLiteral("SYSDBA");
    Config().PRINTER = QStringLiteral("EPSON");
    Config().PRINTPORT = QStringLiteral(" capture:order ");
    ASSERT_TRUE(ConnectDataBase(path));
    conexao = std::make_unique<TDmConexao>();
    PrinterCapture::clear();
    logOnAs(1);
    f = std::make_unique<FormDriver>(QStringLiteral("TFrmOrderSale"));
}

void OrderFormFixture::TearDown()
{
    f.reset();
    conexao.reset();
    CurrentSession().clear();
    SqlConection().close();
    Config() = TConfig();
    SalesFixture::TearDown();
}

void OrderFormFixture::logOnAs(int user)
{
    // Any number but 1 logs on as JOSE with level 0.
    const QString login = user == 1 ? QStringLiteral("MARIA") : QStringLiteral("JOSE");
    CurrentSession().logOn(path, {user, login, login, user == 1 ? 1 : 0}, {kCompany, QStringLiteral("11222333000181")});
}

TFrmOrderSale* OrderFormFixture::window() const
{
    return f->as<TFrmOrderSale>();
}

void OrderFormFixture::keyHeader(int typeOperation, int customer, int payment)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    const auto keyed = [this](const char* edit, int code) {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    };
    // The operation goes before the payment, because entering an operation that moves money
    // empties the payment field.
    keyed("dbeTypeOperationId", typeOperation);
    keyed("dbePeop", customer);
    keyed("dbePaymentId", payment);
    keyed("dbeIdSalesMan", kSalesman);
}

void OrderFormFixture::queueItem(const ItemKeys& item)
{
    // The step runs later, when the dialog opens, so the keys are captured by value. Their texts
    // are plain pointers and must still be valid then, as literals are.
    f->modals().then([item](QWidget* dialog) {
        TypeInto(dialog, "dbeProduct", QString::number(item.product), true);
        TypeInto(dialog, "dbeQuantidy", QString::fromLatin1(item.quantity));
        if (*item.discount)
            TypeInto(dialog, "dbcValueDiscount", QString::fromLatin1(item.discount));
        Click(dialog, "btnPost");
        // A refused save leaves the dialog open: the clerk gives up.
        if (dialog->isVisible())
            Click(dialog, "btnCancel");
    });
}

void OrderFormFixture::addItemOnForm(const ItemKeys& item)
{
    queueItem(item);
    ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
    // A step left pending means the item dialog did not open; it would otherwise be played into
    // the next modal window.
    EXPECT_EQ(f->modals().pendingSteps(), 0);
}

int OrderFormFixture::save()
{
    f->boxes().answer(mrNo); // "Deseja Fazer a Impressão do Pedido ?"
    if (!f->press(QStringLiteral("btnPost")))
        return 0;
    // A window still editing after the press has refused the save.
    if (window()->module().Editing())
        return 0;
    return f->text(QStringLiteral("edtCodigo")).toInt();
}

void OrderFormFixture::load(int orderId)
{
    f->type(QStringLiteral("edtCodigo"), QString::number(orderId));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
}

// A failed ASSERT in keyHeader or addItemOnForm leaves just that helper, so the later steps still
// run; tests check the returned number for 0.
int OrderFormFixture::enterOrder(int typeOperation, const std::vector<ItemKeys>& items, int payment)
{
    keyHeader(typeOperation, kAna, payment);
    for (const ItemKeys& item : items)
        addItemOnForm(item);
    return save();
}

int OrderFormFixture::rows(const char* table, int orderId, const char* where)
{
    // The table name and condition are pasted into the SQL, so they must be trusted literals; the
    // order number is bound.
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ODS_ID = :ID AND %2").arg(QLatin1String(table), QLatin1String(where)),
                 {{QStringLiteral("ID"), orderId}});
}

} // namespace salestest
