// The item dialog of the invoice window: the product found by code or bar code with
// the operation's table price, the refusals that leave the dialog open on the control
// to mend, and what the shop's parameters show and allow.

#include "invoicing/TDmDriveSale.h"
#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/TFrmItemDriveSale.h"
#include "invoicing/forms/tests/DriveSaleFormFixture.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"
#include "sales/TDmOrderSale.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <functional>

using namespace invoicetest;

namespace {

// Works the item dialog as a clerk would, by typing codes, pressing Return and saving, and checks
// the focus, the shown values and the rows that reach the invoice. inDialog keys an invoice
// header, queues the test's step as the handler of the modal, and presses "btnInserirItem", which
// returns once the dialog has closed. What belongs to the open dialog is therefore checked inside
// the step, and message boxes and item counts mostly after it. A step that leaves the dialog open
// has it closed by inDialog without saving.
class ItemDialogTest : public DriveSaleFormFixture
{
protected:
    // "Incluir" on an invoice of `customer`; `step` is the clerk at the item dialog.
    void inDialog(int customer, const std::function<void(TFrmItemDriveSale*)>& step)
    {
        keyHeader(kSale, customer, kBillet3);
        // Drops boxes raised while the header was keyed, so the tests see only those of the
        // dialog.
        f->boxes().clear();
        // Shows that the handler really ran with the right dialog. The ASSERT inside the lambda
        // leaves only the lambda, so without this flag a press that opened nothing would pass
        // unnoticed.
        bool ran = false;
        f->modals().then([&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmItemDriveSale*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Item de Venda"));
            ran = true;
            f->within(dialog, [&] { step(dialog); });
            // A step that did not save, or was refused, leaves the modal open; without this click
            // the press below would not return.
            if (dialog->isVisible())
                dialog->BitBtn1->click();
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
        EXPECT_TRUE(ran);
    }
    int items() const { return module().cdsItemDriveSale->RecordCount(); }
};

TEST_F(ItemDialogTest, TheProductComesWithItsTablePriceAndTheQuantityIsNext)
{
    inDialog(kAna, [this](TFrmItemDriveSale* d) {
        // The dialog opens on the bar code, so a scanner can be used at once; the product code is
        // typed into another control.
        EXPECT_EQ(f->focused(), QStringLiteral("dbePrdBarCode"));
        EXPECT_FALSE(d->lblLucro->isVisible());
        f->type(QStringLiteral("dbeProduct"), QString::number(kBeans));
        // Return is what sets off the product lookup and moves the focus on to the quantity.
        f->key(QStringLiteral("dbeProduct"), Qt::Key_Return);
        EXPECT_EQ(d->dbeDescProduct->text(), QStringLiteral("FEIJAO CARIOCA 1KG"));
        EXPECT_EQ(d->DBEdit1->text(), QStringLiteral("8.50"));
        EXPECT_EQ(d->DBText1->text(), QStringLiteral("R$"));
        EXPECT_EQ(f->focused(), QStringLiteral("dbeQuantidy"));
        f->type(QStringLiteral("dbeQuantidy"), QStringLiteral("2"));
        f->type(QStringLiteral("dbcValueDiscount"), QStringLiteral("1"));
        f->press(QStringLiteral("btnPost"));
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(items(), 1);
    // The item total is net of its discount: 2 x 8.50 - 1.00 = 16.00. The discount is carried to
    // the invoice header as well.
    EXPECT_EQ(FieldMoney(module().cdsItemDriveSale->FieldByName(QStringLiteral("IDS_VALUETOT"))), money("16"));
    EXPECT_EQ(FieldMoney(module().cdsDriveSale->FieldByName(QStringLiteral("DVS_VALUEDISCOUNT"))), money("1"));
}

TEST_F(ItemDialogTest, ABarCodeFindsItsProduct)
{
    inDialog(kAna, [this](TFrmItemDriveSale* d) {
        f->type(QStringLiteral("dbePrdBarCode"), QStringLiteral("7891000100103"));
        f->key(QStringLiteral("dbePrdBarCode"), Qt::Key_Return);
        EXPECT_EQ(d->dbeDescProduct->text(), QStringLiteral("ARROZ TIPO 1 5KG"));
        EXPECT_EQ(d->dbcValueUnit->text(), QStringLiteral("25,900"));
        // A bar code ends in the same place as a product code, with the quantity as the next thing
        // to type.
        EXPECT_EQ(f->focused(), QStringLiteral("dbeQuantidy"));
    });
    EXPECT_EQ(items(), 0); // left without "Gravar"
}

TEST_F(ItemDialogTest, RefusalsKeepTheDialogOpenOnTheControlToMend)
{
    struct Case {
        const char* name;
        int product;
        const char* quantity;
        const char* discount;
        const char* message;
        const char* focus;
    } cases[] = {
        {"a product without a rule", kNoRule, "1", "", "Produto não configurado para essa Figura Fiscal", "dbeProduct"},
        {"a discount above the allowed", kRice, "1", "15", "Desconto maior que o desconto permitido!", "dbcValueDiscount"},
        {"more than the stock", kRice, "11", "", "Quantidade do Produto maior que o existente no Estoque !", "dbeQuantidy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database and window. The calls stay balanced: this TearDown
        // closes the SetUp before it, and the framework's own final TearDown closes the last one.
        TearDown();
        SetUp();
        inDialog(kAna, [&](TFrmItemDriveSale* d) {
            f->type(QStringLiteral("dbeProduct"), QString::number(c.product));
            f->key(QStringLiteral("dbeProduct"), Qt::Key_Return);
            // The product without a rule is already refused on Return, so there is no quantity to
            // type and nothing to save.
            if (c.product != kNoRule) {
                f->type(QStringLiteral("dbeQuantidy"), QString::fromLatin1(c.quantity));
                // An empty discount means the control is not touched at all.
                if (*c.discount)
                    f->type(QStringLiteral("dbcValueDiscount"), QString::fromLatin1(c.discount));
                f->press(QStringLiteral("btnPost"));
            }
            // The refusal is read while the dialog is open, as inDialog closes it when the step
            // ends.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        });
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        // Neither the refused save nor the later closing may leave a half-entered item on the
        // invoice.
        EXPECT_EQ(items(), 0);
    }
}

TEST_F(ItemDialogTest, TheShopsParametersShowTheGrossProfitAndLockTheUnitValue)
{
    // The parameters are set before "Incluir" is pressed, so the dialog opens with them. Without
    // them the gross profit label stays hidden, as the first test checks.
    setParameter(QStringLiteral("PISCOFINSLUCROBRUTO"), QStringLiteral("1"));
    setParameter(QStringLiteral("UPDATEPRICE"), QStringLiteral("0"));
    setParameter(QStringLiteral("REPLICATELASTPRICE"), QStringLiteral("1"));
    inDialog(kAna, [](TFrmItemDriveSale* d) {
        EXPECT_TRUE(d->lblLucro->isVisible());
        EXPECT_TRUE(d->rdbLucro->isVisible());
        EXPECT_FALSE(d->dbcValueUnit->isEnabled());
        EXPECT_TRUE(d->cbPraticPrice->isChecked());
    });
}

} // namespace
