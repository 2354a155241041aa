/*
 * Tests the invoice window by typing, pressing keys and clicking as a clerk would, on the seeded
 * shop. SetUp connects and logs on before it creates the window driver. The helpers then fill the
 * header, add items and save, and enterInvoice chains them in that order.
 */
#include "invoicing/forms/tests/DriveSaleFormFixture.h"

#include "core/base/Config.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/TDmDriveSale.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/TFrmDriveSale.h"

namespace invoicetest {

void DriveSaleFormFixture::SetUpTestSuite()
{
    RegisterInvoicingForms();
}

void DriveSaleFormFixture::SetUp()
{
    InvoiceFixture::SetUp();
    Config() = TConfig();
    Config().User_Name = QStringLiteral("SYSDBA");
    ASSERT_TRUE(ConnectDataBase(path));
    conexao = std::make_unique<TDmConexao>();
    CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                           {kCompany, QStringLiteral("11222333000181")});
    f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveSale"));
}

// Releases in reverse order: the window goes first, while the connection module, session and
// database it uses still exist.
void DriveSaleFormFixture::TearDown()
{
    f.reset();
    conexao.reset();
    CurrentSession().clear();
    SqlConection().close();
    Config() = TConfig();
    InvoiceFixture::TearDown();
}

TFrmDriveSale* DriveSaleFormFixture::window() const
{
    return f->as<TFrmDriveSale>();
}

// Needs the window to be alive, since the module is reached through it.
TDmDriveSale& DriveSaleFormFixture::module() const
{
    return window()->module();
}

// Each code is followed by Return, as the clerk would confirm it. A failed ASSERT leaves this
// helper but not its caller.
void DriveSaleFormFixture::keyHeader(int typeOperation, int customer, int payment)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    const auto keyed = [this](const char* edit, int code) {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    };
    keyed("dbeTypeOperationId", typeOperation);
    keyed("dbePeop", customer);
    keyed("dbePaymentId", payment);
    keyed("dbeIdSalesMan", kSalesman);
}

// The dialog's steps are queued before the button is pressed, because the press opens a modal
// dialog and does not return until that closes. The item is captured by copy for this later run.
void DriveSaleFormFixture::addItemOnForm(const ItemKeys& item)
{
    f->modals().then([this, item](QWidget* dialog) {
        f->within(dialog, [&] {
            f->type(QStringLiteral("dbeProduct"), QString::number(item.product));
            f->key(QStringLiteral("dbeProduct"), Qt::Key_Return);
            f->type(QStringLiteral("dbeQuantidy"), QString::fromLatin1(item.quantity));
            // An empty discount leaves the field untouched; the pointer itself must not be null.
            if (*item.discount)
                f->type(QStringLiteral("dbcValueDiscount"), QString::fromLatin1(item.discount));
            f->press(QStringLiteral("btnPost"));
            // A refused item leaves the dialog open: the clerk gives up.
            if (dialog->isVisible())
                f->press(QStringLiteral("btnCancel"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
    // A step still pending would mean the item dialog never opened.
    EXPECT_EQ(f->modals().pendingSteps(), 0);
}

// The answer is queued before the press that raises the question. Returns 0 if the button could
// not be pressed or the module is still editing, otherwise the code shown in edtCodigo.
int DriveSaleFormFixture::save()
{
    f->boxes().answer(mrNo); // "Deseja Processar NF-E ?"
    if (!f->press(QStringLiteral("btnPost")))
        return 0;
    if (module().Editing())
        return 0;
    return f->text(QStringLiteral("edtCodigo")).toInt();
}

void DriveSaleFormFixture::load(int invoiceId)
{
    f->type(QStringLiteral("edtCodigo"), QString::number(invoiceId));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
}

int DriveSaleFormFixture::enterInvoice(int typeOperation, const std::vector<ItemKeys>& items, int customer, int payment)
{
    keyHeader(typeOperation, customer, payment);
    for (const ItemKeys& item : items)
        addItemOnForm(item);
    return save();
}

} // namespace invoicetest
