// The item dialog of the order window: the product found by code, bar code or
// supplier reference with the operation's price and the customer's discount, and the
// save's refusals, each leaving the dialog open on the control to mend.

#include "sales/forms/tests/OrderFormFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmItemOrderSale.h"
#include "sales/forms/TFrmOrderSale.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace salestest;

namespace {

// Each test passes its checks as a step that runs while the item dialog is open; what must hold
// after it closes is checked once inDialog returns.
class ItemDialogTest : public OrderFormFixture
{
protected:
    // "Incluir" on an order of `customer`; `step` is the clerk at the item dialog.
    void inDialog(int customer, std::function<void(TFrmItemOrderSale*)> step)
    {
        keyHeader(kOrderType, customer, kCash);
        // Messages from keying the header are dropped, so a test sees just those of the item
        // dialog.
        f->boxes().clear();
        bool ran = false;
        // Capturing by reference works because the step runs inside the press below, which returns
        // after the dialog has closed.
        f->modals().then([&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmItemOrderSale*>(modal);
            // A failed ASSERT leaves the lambda alone, before `ran` is set, so the check after the
            // press fails too.
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Item do Pedido de Venda"));
            ran = true;
            step(dialog);
            // A dialog left open would keep the press below from returning.
            if (dialog->isVisible())
                Click(dialog, "btnCancel");
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnInserirItem")));
        EXPECT_TRUE(ran);
    }
    // Gives an empty name when the focus lies outside the dialog, which then differs from any
    // control a test expects.
    static QString focusOf(QWidget* dialog)
    {
        QWidget* w = QApplication::focusWidget();
        return w && dialog->isAncestorOf(w) ? w->objectName() : QString();
    }
    // Counts the rows of the order in memory, not those in the database, so an unsaved item
    // counts.
    int items() const { return window()->module().cdsItemOrderSale->RecordCount(); }
};

TEST_F(ItemDialogTest, theProductComesWithItsPriceTheCustomersDiscountAndOneOfIt)
{
    inDialog(kBruno, [this](TFrmItemOrderSale* d) {
        TypeInto(d, "dbeProduct", QString::number(kBeans), true);
        EXPECT_EQ(d->dbeDescProduct->text(), QStringLiteral("FEIJAO CARIOCA 1KG"));
        EXPECT_EQ(d->DBEdit1->text(), QStringLiteral("8,50"));
        EXPECT_EQ(d->dbcValueUnit->text(), QStringLiteral("8,50"));
        EXPECT_EQ(d->dbcValueDiscount->text(), QStringLiteral("5,00")); // the customer's 5 %
        EXPECT_EQ(d->dbeQuantidy->text(), QStringLiteral("1,000"));
        EXPECT_EQ(focusOf(d), QStringLiteral("dbeQuantidy"));
        TypeInto(d, "dbeQuantidy", QStringLiteral("2"));
        TypeInto(d, "dbcValueDiscount", QStringLiteral("4"));
        Click(d, "btnPost");
        // The dialog closed by itself, so the save was accepted and the cancel in inDialog is
        // skipped.
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(items(), 1);
    const ClientDataSet* item = window()->module().cdsItemOrderSale;
    // Two at 8,50 make 17,00, less the keyed discount of 4, which replaced the proposed 5,00:
    // 13,00.
    EXPECT_EQ(FieldMoney(item->FieldByName(QStringLiteral("IOS_VALUETOT"))), money("13"));
    // The order's discount follows its items.
    EXPECT_EQ(FieldMoney(window()->module().cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))), money("4"));
}

// Regression: "Valor Total" stayed at 0,00 whatever was keyed.
TEST_F(ItemDialogTest, theTotalFollowsTheQuantityPriceAndDiscount)
{
    inDialog(kAna, [](TFrmItemOrderSale* d) {
        TypeInto(d, "dbeProduct", QString::number(kBeans), true);
        EXPECT_EQ(d->rcVlrTotal->text(), QStringLiteral("8,50"));
        TypeInto(d, "dbeQuantidy", QStringLiteral("2"));
        // Typed without Enter: the total has to follow the keystrokes, 2 x 8,50 = 17,00, and then
        // 17,00 - 1,50 = 15,50 with the discount.
        EXPECT_EQ(d->rcVlrTotal->text(), QStringLiteral("17,00"));
        TypeInto(d, "dbcValueDiscount", QStringLiteral("1,50")); // beans: an amount off
        EXPECT_EQ(d->rcVlrTotal->text(), QStringLiteral("15,50"));
    });
}

TEST_F(ItemDialogTest, barCodesAndSupplierReferencesFindTheProduct)
{
    inDialog(kAna, [](TFrmItemOrderSale* d) {
        // Leaving the bar code finds the product it names.
        TypeInto(d, "dbePrdBarCode", QStringLiteral("2000000000015"));
        // The lookup hangs on leaving the bar code edit, so the focus is moved away and pending
        // events are run before the product is read.
        d->dbeProduct->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(d->dbeProduct->text(), QString::number(kService));
        EXPECT_EQ(d->dbeDescProduct->text(), QStringLiteral("INSTALACAO"));
        EXPECT_EQ(d->dbeQuantidy->text(), QStringLiteral("1,000"));

        // The reference search gives a product's bar code; Enter takes the product
        // its supplier link names and shows the supplier's reference.
        TypeInto(d, "edtCodRef", QStringLiteral("7891000100103"), true);
        EXPECT_EQ(d->dbeProduct->text(), QString::number(kRice));
        EXPECT_EQ(d->dbeDescProduct->text(), QStringLiteral("ARROZ TIPO 1 5KG"));
        EXPECT_EQ(d->edtRefForn->text(), QStringLiteral("REF-ARZ"));
        // A code without a supplier link changes nothing.
        TypeInto(d, "edtCodRef", QStringLiteral("2000000000015"), true);
        // The same code named kService in the bar code edit above, so a search that ignored the
        // missing supplier link would replace the rice with it.
        EXPECT_EQ(d->dbeProduct->text(), QString::number(kRice));
    });
    EXPECT_EQ(items(), 0); // cancelled
}

TEST_F(ItemDialogTest, refusalsKeepTheDialogOnTheControlToMend)
{
    // A product of 0 and empty texts are not typed, which leaves what the dialog shows by itself;
    // an empty focus name means the focus is not checked.
    struct Case {
        const char* name;
        int product;
        const char* quantity;
        const char* discount;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"noFiscalFigure", kNoFigure, "", "", "Produto não configurado para essa Figura Fiscal", "dbeProduct"},
        {"discountAboveTheLimit", kRice, "1", "11", "Desconto maior que o desconto permitido!", "dbcValueDiscount"},
        {"moreThanTheStock", kRice, "11", "", "Quantidade do Produto maior que o existente no Estoque !", "dbeQuantidy"},
        {"noProduct", 0, "1", "", "O campo produto deve ser preenchido!", ""},
        {"zeroQuantity", kRice, "0", "", "O campo quantidade deve ser preenchido!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database and window. The framework has already run SetUp, so it
        // is undone first, and the framework's own TearDown matches the last SetUp made here.
        TearDown();
        SetUp();
        QString focus;
        inDialog(kAna, [&](TFrmItemOrderSale* d) {
            if (c.product)
                TypeInto(d, "dbeProduct", QString::number(c.product), true);
            if (*c.quantity)
                TypeInto(d, "dbeQuantidy", QString::fromLatin1(c.quantity));
            if (*c.discount)
                TypeInto(d, "dbcValueDiscount", QString::fromLatin1(c.discount));
            // The missing fiscal figure is refused as soon as the product is keyed, so this case
            // expects its message without a save.
            if (c.product != kNoFigure)
                Click(d, "btnPost");
            EXPECT_TRUE(d->isVisible());
            // Read while the dialog is open, since inDialog cancels it right after this step and
            // the focus is then gone.
            focus = focusOf(d);
        });
        // Comparing the whole list also proves that one refusal shows one message and that no
        // further check runs after it.
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        if (*c.focus) {
            EXPECT_EQ(focus, QString::fromLatin1(c.focus));
        }
        EXPECT_EQ(items(), 0);
    }
}

TEST_F(ItemDialogTest, escapeDropsWhatWasTyped)
{
    inDialog(kAna, [](TFrmItemOrderSale* d) {
        TypeInto(d, "dbeProduct", QString::number(kRice), true);
        QTest::keyClick(d->dbeQuantidy, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(items(), 0);
    // Escape closes the item dialog alone; the order behind it stays open for editing.
    EXPECT_TRUE(window()->module().Editing());
}

} // namespace
