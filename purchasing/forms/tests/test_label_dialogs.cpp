// The label dialogs as the clerk uses them: the settings shown from the company's
// row and written back by "&Gravar", a refused write shown, the USB printers listed;
// the label count accepted from 1 to 9999 and warned of otherwise.
#include "purchasing/forms/TFrmQtdeTicket.h"
#include "purchasing/forms/TFrmSettignsEtq.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "core/base/MessageRecorder.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/BitButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace {

using namespace purchasetest;

// Adds nothing to the base fixture; the subclass just gives these tests a suite name of their own.
class LabelDialogs : public PurchaseFixture
{
};

TEST_F(LabelDialogs, SettingsDialogShowsTheStoredRowAndWritesItBack)
{
    TFrmSettignsEtq dialog(*productData);
    dialog.Start(kCompany, QStringLiteral("MERCADO"), 2, 5);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configurações de Etiqueta(s)"));
    EXPECT_EQ(dialog.pages->currentIndex(), 0);
    EXPECT_EQ(dialog.lblTotProducts->text(), QStringLiteral("Total de Produto (s) => 2"));
    EXPECT_EQ(dialog.lblTotLabels->text(), QStringLiteral("Total de Etiqueta(s) => 5"));
    EXPECT_EQ(dialog.cbModelo->currentText(), QStringLiteral("etqNenhuma"));

    dialog.cbModelo->setCurrentIndex(3);
    dialog.cbDpi->setCurrentIndex(1);
    dialog.cbPorta->setCurrentText(QStringLiteral("10.0.0.20:9100"));
    dialog.cbColunas->setCurrentIndex(2);
    dialog.ckPreco->setChecked(true);
    dialog.cbFonte->setCurrentIndex(1);
    dialog.show();
    dialog.btnGravar->click();
    // Rejected is also the result of a QDialog that was never closed with a code, so this shows
    // that saving does not accept the dialog, not that someone cancelled it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(boxes->isEmpty()) << qPrintable(boxes->texts().join(QLatin1Char('\n')));
    // Joining the columns checks the whole row at once: model 3, dpi 1, columns 2, price 1, the
    // unchecked option 0, then font 2 for combo index 1, and the port. A null in one of them would
    // make the joined value null and fail the comparison.
    EXPECT_EQ(value(QStringLiteral("SELECT TTA_MODELPRINT || TTA_DPIPRINT || TTA_COLPRINT || TTA_PRICE || TTA_DESCRED || TTA_FONT || "
                                   "TTA_PORTPRINT FROM TICKETARGOX WHERE COP_ID = 1"))
                  .toString(),
              QStringLiteral("312102") + QStringLiteral("10.0.0.20:9100"));

    // A second dialog starts with fresh widgets, so what it shows must come from the stored row
    // and not from the choices made above.
    TFrmSettignsEtq again(*productData);
    again.Start(kCompany, QStringLiteral("MERCADO"), 1, 1);
    EXPECT_EQ(again.cbModelo->currentText(), QStringLiteral("etqZPLII"));
    EXPECT_EQ(again.cbColunas->currentText(), QStringLiteral("002"));
    EXPECT_EQ(again.cbPorta->currentText(), QStringLiteral("10.0.0.20:9100"));
    EXPECT_TRUE(again.ckPreco->isChecked());
    EXPECT_EQ(again.cbFonte->currentIndex(), 1);

    // Model 3 is the table's key: another company cannot take it, and says why.
    TFrmSettignsEtq branch(*productData);
    branch.Start(kBranch, QStringLiteral("FILIAL"), 1, 1);
    branch.cbModelo->setCurrentIndex(3);
    branch.show();
    branch.btnGravar->click();
    // Nothing has cleared the boxes since the test began, so a count of one also proves that the
    // earlier save stayed silent.
    ASSERT_EQ(boxes->count(), 1);
    EXPECT_TRUE(boxes->last().text.startsWith(QStringLiteral("Erro ao gravar configurações de etiqueta\n")));
    EXPECT_TRUE(branch.isVisible());

    const QString dir = TestEnv::newDir(QStringLiteral("usb"));
    // The temporary QFile creates an empty lp0 and closes it at the end of the statement. An
    // ordinary file is enough for the listing.
    QFile(dir + QStringLiteral("/lp0")).open(QIODevice::WriteOnly);
    branch.setUsbDeviceDir(dir);
    branch.btnLocalizaUsb->click();
    EXPECT_EQ(branch.memoUsb->toPlainText(), QStringLiteral("USB:") + dir + QStringLiteral("/lp0"));
}

TEST_F(LabelDialogs, LabelCountFromOneTo9999)
{
    // Both edges are tried from each side: 9999 passes and 10000 does not, 0 fails, and the empty
    // text is refused like a number out of range.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"3", true}, {"9999", true}, {"0", false}, {"10000", false}, {"", false}};
    for (const auto& c : cases) {
        // The recorder outlives each dialog, so a warning from the previous case would otherwise
        // be counted in this one.
        boxes->clear();
        TFrmQtdeTicket dialog;
        dialog.Start(12);
        EXPECT_EQ(dialog.edtQtde->text(), QStringLiteral("12"));
        dialog.show();
        dialog.edtQtde->setText(QString::fromLatin1(c.text));
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(dialog.Count(), QString::fromLatin1(c.text).toInt());
            EXPECT_TRUE(boxes->isEmpty());
        } else {
            ASSERT_EQ(boxes->count(), 1) << c.text;
            EXPECT_EQ(boxes->last().text, QStringLiteral("A quantidade de etiquetas deve ser de 1 a 9999"));
            EXPECT_TRUE(dialog.isVisible());
        }
    }
    // Esc cancels: the product keeps no count.
    TFrmQtdeTicket esc;
    // Starting from 4 makes the final check meaningful: Count() must give 0 after Esc, not the
    // proposed quantity.
    esc.Start(4);
    esc.show();
    QTest::keyClick(esc.edtQtde, Qt::Key_Escape);
    EXPECT_FALSE(esc.isVisible());
    EXPECT_EQ(esc.result(), QDialog::Rejected);
    EXPECT_EQ(esc.Count(), 0);
}

} // namespace
