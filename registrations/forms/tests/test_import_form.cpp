// The import window: the layout's template in the grid, the file loaded and counted,
// the run with its final message, the failed rows on the "Log" page and in their
// file, and the clear that waits for the user's yes and a supervisor.
#include "registrations/forms/TFrmImportXls.h"
#include "registrations/tests/ImportFixture.h"

#include "core/base/MessageRecorder.h"
#include "core/session/Session.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PanelStatusBar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>

namespace {

// Decodes the literal as UTF-8, so that accented words such as "Padão" compare equal to the text
// the window shows.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// Holds one import window per test. Tests reach straight into its controls and replace its file
// chooser, so no file dialog has to be answered.
class ImportForm : public ImportFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, so the window is built on a prepared environment.
        ImportFixture::SetUp();
        form = std::make_unique<TFrmImportXls>();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, in the reverse of the order in
        // SetUp; otherwise it would outlive what it was built on.
        form.reset();
        ImportFixture::TearDown();
    }

    // Chooses the product layout and loads a sheet with a good row and a bad one.
    void loadProducts()
    {
        const QString path = sheet(QStringLiteral("produtos"), {TemplateRow(ImportLayout::Products), good(t("800")),
                                                               ProductSheetRow(t("801"), t("Ruim"), t("UN"), t("2201"), {}, 3)});
        // The path is captured by value because the window keeps the function after this method
        // has returned and the local is gone.
        form->chooseFile = [path] { return path; };
        // The layout is chosen before the file, as the sheet is read for the chosen layout; button
        // 1 is the products.
        form->rgTypeImportButtons->button(1)->click();
        form->btnPathFile->click();
    }

    // A product row that imports as it stands. Only the code varies, so tests can look the product
    // up by it.
    static QVariantList good(const QString& code)
    {
        return ProductSheetRow(code, QString::fromUtf8("Bom"), QStringLiteral("UN"), QStringLiteral("22011000"), {}, QStringLiteral("3,50"));
    }

    std::unique_ptr<TFrmImportXls> form;
};

TEST_F(ImportForm, ImportsTheLoadedFileAndListsTheFailedRows)
{
    // Collects the message boxes so that the test can read them afterwards; it has to exist before
    // the first click that may raise one.
    MessageRecorder boxes;
    form->rgTypeImportButtons->button(1)->click();
    // The template alone already fills the grid: 24 columns, so the last title, "DESTINO", is at
    // index 23 of row 0.
    EXPECT_EQ(form->StringGrid->columnCount(), 24);
    EXPECT_EQ(form->StringGrid->item(0, 23)->text(), t("DESTINO"));
    EXPECT_EQ(form->cbClear->text(), t("Limpa produto"));
    // Choosing a layout is not enough to run; the button comes on only once a file has been
    // loaded.
    EXPECT_FALSE(form->btnExecute->isEnabled());

    loadProducts();
    EXPECT_TRUE(form->btnExecute->isEnabled());
    EXPECT_EQ(form->StatusBar1->panelText(0), t("Total de Registro(s):2")) << "the title row is no record";
    EXPECT_EQ(form->StringGrid->item(1, 1)->text(), t("Bom"));
    EXPECT_TRUE(form->ProgressBar1->isHidden());

    form->btnExecute->click();

    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().text.contains(t("Produtos: 1 importado(s), 1 com falha"))) << boxes.last().text.toStdString();
    EXPECT_TRUE(boxes.last().text.contains(form->failuresFile()));
    // Both codes are asked for and one product is found: 800 went in, and the failure of 801 did
    // not undo it.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL IN ('800', '801')")), 1);
    const QString log = form->reLog->toPlainText();
    EXPECT_TRUE(log.contains(t("Suscess - Produto: 2"))) << log.toStdString();
    EXPECT_TRUE(log.contains(t("Linha 3 - Produtos - Ruim: Numero do NCM fora do Padão"))) << log.toStdString();
    QFile saved(form->failuresFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(t("Linha 3 - Produtos - Ruim")));
}

TEST_F(ImportForm, EveryRowImportedShowsTheSuccessMessageWithTheCounts)
{
    MessageRecorder boxes;
    const QString path = sheet(QStringLiteral("bons"), {TemplateRow(ImportLayout::Products), good(t("810"))});
    form->chooseFile = [path] { return path; };
    form->rgTypeImportButtons->button(1)->click();
    form->btnPathFile->click();

    form->btnExecute->click();

    // The whole list is compared, so this also proves that no other box appeared. Without failures
    // the text has no "com falha" part.
    EXPECT_EQ(boxes.texts(), QStringList{t("Arquivo Importado com Sucesso!\nProdutos: 1 importado(s)")});
    EXPECT_EQ(boxes.last().kind, mkInformation);
    EXPECT_EQ(form->windowTitle(), t("Importador Xls / Banco")) << "the menu's words, not an English caption";
    // No failed row means no failures file, and the path stays empty.
    EXPECT_TRUE(form->failuresFile().isEmpty());
}

TEST_F(ImportForm, AFileThatIsNoSpreadsheetIsRefusedOnLoading)
{
    MessageRecorder boxes;
    const QString path = dir.filePath(QStringLiteral("lista.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text under an .xlsx name: the extension looks right, so only reading the content can
    // reveal that it is no spreadsheet.
    f.write("CODIGO;NOME\n");
    // Closing flushes the text to disk before the window opens the same path.
    f.close();
    form->chooseFile = [path] { return path; };
    form->rgTypeImportButtons->button(0)->click();
    // The layout behind button 0 offers no clearing, unlike the products.
    EXPECT_FALSE(form->cbClear->isEnabled());

    form->btnPathFile->click();

    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().kind, mkError);
    EXPECT_FALSE(form->btnExecute->isEnabled());
}

TEST_F(ImportForm, ClearingWaitsForTheUsersYes)
{
    MessageRecorder boxes;
    // The answer is set in advance, because the question comes up inside the click on btnExecute.
    boxes.answer(mrNo);
    loadProducts();
    form->cbClear->setChecked(true);
    // Counted after loading and before the run, so an equal count later shows that nothing was
    // deleted and nothing imported.
    const int products = count(QStringLiteral("PRODUCT"));

    form->btnExecute->click();

    // The question is the only box: after a no there is no closing message, since the run never
    // starts.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().kind, mkQuestion);
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), products);
}

TEST_F(ImportForm, AClerkClearsOnlyWithTheSupervisorsPassword)
{
    // The last field of the user is the type: 0 is a clerk, who needs a supervisor's consent to
    // clear.
    CurrentSession().logOn(QStringLiteral("shop"), SessionUser{2, QStringLiteral("CAIXA"), QStringLiteral("CAIXA"), 0},
                           SessionCompany{1, QStringLiteral("12345678901234")});
    MessageRecorder boxes;
    ModalDriver person; // closes the password dialog
    loadProducts();
    form->cbClear->setChecked(true);

    form->btnExecute->click();

    EXPECT_EQ(person.shownCount(), 1);
    // Products 1 and 2 were there before the run and survive it, as no password was given.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_ID IN (1, 2)")), 2);
    // Refusing the clear also stops the import, so the good row is not added to the old products.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL = '800'")), 0);
}

TEST_F(ImportForm, CancelStopsTheRunBetweenRows)
{
    MessageRecorder boxes;
    loadProducts();
    // The zero timer cannot fire here; it waits until events are processed, which first happens
    // during the run started by the next click. The test therefore relies on the run handling
    // events between rows. The form is the timer's context, so the call is dropped if the form is
    // destroyed first.
    QTimer::singleShot(0, form.get(), [this] { form->btnCancel->click(); });

    form->btnExecute->click();

    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().text.contains(t("cancelada"))) << boxes.last().text.toStdString();
    // Cancelling does not roll back: product 800, already imported, stays.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL IN ('800', '801')")), 1);
    EXPECT_TRUE(form->btnCancel->isHidden());
}

} // namespace
