// The stock count window on the seeded shop, as the clerks and the supervisor use it:
// opening, scans of a listed product (+1 each, or the quantity typed) and of one the
// count did not list, closing, the history with its totals, and the inventory update
// refused while a count is open and under a wrong password, then made. The fixture
// checks after each test that the balances agree with a direct sum.

#include "stock/forms/TFrmConferenceStock.h"

#include "core/forms/testsupport/FormDriver.h"
#include "core/lookups/BusinessLookups.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "stock/ConferenceReport.h"
#include "stock/forms/tests/StockWindowFixture.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

using namespace purchasetest;

namespace {

// Starts each test with products 1 and 2 classified and a credit of 5 for product 1 in company 1.
// Opening a count therefore lists the rice alone, unless a test gives the beans stock first; the
// row numbers used in the tests rest on this.
class ConferenceForm : public StockWindowFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: classify() and the insert work on the connection and shop
        // it prepares.
        StockWindowFixture::SetUp();
        classify();
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                            "VALUES (900001, 1, 5, 'C', 'A', 1, CURRENT_DATE - 2)"));
        // Taken from the database, not from the local clock, so the typed period and the report's
        // date agree with the CURRENT_DATE used in the SQL.
        today = value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    }
    // Return is what submits the code. Nothing is checked here; the callers look at the boxes or
    // at counted().
    static void scan(FormDriver& f, const char* code)
    {
        f.type("edtCodigo", QString::fromLatin1(code));
        f.key("edtCodigo", Qt::Key_Return);
    }
    // Sums the product over the whole table without naming a count, so it equals the open count's
    // quantity as long as the test opens a single one.
    Money counted(int product)
    {
        return money(value(QStringLiteral("SELECT SUM(CFS_QTDE) FROM CONFERENCEXSTOCK WHERE PRD_ID = :P"), {{"P", product}}));
    }
    QDate today;
};

// One long run in which each phase needs the one before: the scans leave 4 of rice and 1 of beans,
// and the final update carries those figures into the inventory.
TEST_F(ConferenceForm, aCountIsOpenedScannedClosedAndUpdatesTheInventoryUnderThePassword)
{
    FormDriver f("TFrmConferenceStock");
    auto* w = f.as<TFrmConferenceStock>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.text("edtDescEmp").isEmpty(), false);
    EXPECT_FALSE(w->pnStatus->isVisible());
    // Disabled on the first page; further down it is enabled on the history page, even with the
    // count open.
    EXPECT_FALSE(f.isEnabled("btnAtualizar"));

    ASSERT_TRUE(f.press("btnConferencia"));
    EXPECT_EQ(f.boxes().texts(), QStringList{"Conferência de Estoque aberta com Sucesso!"});
    EXPECT_EQ(f.text("btnConferencia"), QStringLiteral("Fechar Con&ferência"));
    EXPECT_TRUE(w->pnStatus->isVisible());
    EXPECT_TRUE(w->lblConferencia->text().startsWith(QStringLiteral("Conferência: 0")));
    // The rice is the one product with stock, and column 5 shows the 5 credited in SetUp.
    ASSERT_EQ(w->dbgConference->rowCount(), 1);
    EXPECT_EQ(cell(w->dbgConference, 0, 5), QStringLiteral("5,00"));
    // The boxes are compared as whole lists, so they are emptied between phases; older messages
    // would otherwise break the next comparison.
    f.boxes().clear();

    // Two scans of the rice by bar code, one at once each; then one typed as 2.
    scan(f, "7891000100103");
    scan(f, "7891000100103");
    EXPECT_EQ(counted(kRice), money("2"));
    // With this ticked a scan does not count yet: it moves to rcQtde with 1 proposed, and Return
    // there saves. The typed 2 replaces the proposal, so 2 + 2 gives 4, and the code field is
    // empty for the next scan.
    f.tick("cbDigitaQtde", true);
    scan(f, "7891000100103");
    EXPECT_EQ(f.focused(), QStringLiteral("rcQtde"));
    EXPECT_EQ(f.text("rcQtde"), QStringLiteral("1"));
    f.type("rcQtde", "2");
    f.key("rcQtde", Qt::Key_Return);
    EXPECT_EQ(counted(kRice), money("4"));
    EXPECT_EQ(f.text("edtCodigo"), QString());
    // The beans were not listed: added with 1 and no stock.
    f.tick("cbDigitaQtde", false);
    // Unticked so that "2" is read as the product's key and not as a bar code. It stays so for the
    // code with letters below.
    f.tick("cbEan", false);
    scan(f, "2");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('|').toStdString();
    ASSERT_EQ(w->dbgConference->rowCount(), 2);
    EXPECT_EQ(counted(kBeans), money("1"));
    // A code with letters.
    scan(f, "ARZ");
    EXPECT_EQ(f.boxes().texts(),
              QStringList{"Marque a Opção EAN para pesquisar pelo código de barra [Marque a Opção EAN para pesquisar pelo código "
                          "de barra]"});
    f.boxes().clear();

    // The update is refused while the count is open.
    f.control<QTabWidget>("pgcConference")->setCurrentIndex(1);
    // The confirmation appears before the refusal. No password is queued, because the open count
    // stops the update before the supervisor dialog.
    EXPECT_TRUE(f.isEnabled("btnAtualizar"));
    ASSERT_TRUE(f.press("btnAtualizar"));
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma a atualização do(s) produto(s) selecionado(s) do inventário ?",
                                              "Existe conferência aberta, favor fechar!"}));
    f.boxes().clear();
    f.control<QTabWidget>("pgcConference")->setCurrentIndex(0);
    // The same button now closes the count, this time asking first.
    ASSERT_TRUE(f.press("btnConferencia"));
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{"Deseja fazer o Fechamento da Conferência ? ", "Conferência fechada com sucesso!"}));
    EXPECT_EQ(f.text("btnConferencia"), QStringLiteral("Abrir Con&ferência"));
    EXPECT_FALSE(w->pnStatus->isVisible());
    f.boxes().clear();

    // The history of today: both products, marked all.
    f.control<QTabWidget>("pgcConference")->setCurrentIndex(1);
    // No dates are filled yet, so the search is refused before the real one.
    ASSERT_TRUE(f.press("btnPesquisar"));
    EXPECT_EQ(f.boxes().texts(), QStringList{"Informe o período !"});
    f.boxes().clear();
    // Digits without separators, as typed into the date field. Both ends are the same day and
    // today's items are found, so the period includes its limits.
    f.type("dtInicio", today.toString("ddMMyyyy"));
    f.type("dtFim", today.toString("ddMMyyyy"));
    ASSERT_TRUE(f.press("btnPesquisar"));
    ASSERT_EQ(w->dbgHistorico->rowCount(), 2);
    EXPECT_EQ(f.text("lblItens"), QStringLiteral("Itens: 2"));
    EXPECT_EQ(f.text("lblTotal"), QStringLiteral("Total: 5,00"));
    f.tick("cbMarcaTodos", true);
    // Row 1 is the last of the two, which shows that the tick reached beyond the first row.
    EXPECT_EQ(cell(w->dbgHistorico, 1, 0), QStringLiteral("X"));

    // The answer must be queued before the press, since the dialog opens modally during it.
    password(f, "ERRADA");
    ASSERT_TRUE(f.press("btnAtualizar"));
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma a atualização do(s) produto(s) selecionado(s) do inventário ?",
                                              "Senha de Supervisor Inválida!"}));
    // The wrong password leaves the stock at the original 5. The marks survive the failed attempt,
    // so the second press needs no new selection.
    EXPECT_EQ(GetProductStock(db, kRice), money("5"));
    f.boxes().clear();
    password(f, "SUP1");
    ASSERT_TRUE(f.press("btnAtualizar"));
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma a atualização do(s) produto(s) selecionado(s) do inventário ?",
                                              "Estoque de Inventário Atualizado com Sucesso !"}));
    // The counted quantity replaces the stock and is not added to it: rice goes from 5 to 4, where
    // adding would give 9, and the unstocked beans get 1.
    EXPECT_EQ(GetProductStock(db, kRice), money("4"));
    EXPECT_EQ(GetProductStock(db, kBeans), money("1"));
}

// The first window is destroyed at the end of its block, so the second can learn of the open count
// from the database alone.
TEST_F(ConferenceForm, theWindowFindsTheOpenCountAndRemovesMarkedItemsFromTheInventory)
{
    {
        FormDriver f("TFrmConferenceStock");
        ASSERT_TRUE(f.press("btnConferencia"));
    }
    FormDriver f("TFrmConferenceStock");
    auto* w = f.as<TFrmConferenceStock>();
    EXPECT_EQ(f.text("btnConferencia"), QStringLiteral("Fechar Con&ferência"));
    ASSERT_EQ(w->dbgConference->rowCount(), 1);
    // Emits the grid's signal directly in place of a mouse double click; the X in column 0 is the
    // mark btnRetirar works from.
    emit w->dbgConference->cellDoubleClicked(0, 0);
    EXPECT_EQ(cell(w->dbgConference, 0, 0), QStringLiteral("X"));
    password(f, "SUP1");
    ASSERT_TRUE(f.press("btnRetirar"));
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Confirma a excluisão do(s) produto(s) selecionado(s) do inventário ?",
                                              "Produto(s) retirado(s) do inventário!"}));
    // The rice drops from 5 to 0 while the count is still open; this action does not need it
    // closed.
    EXPECT_EQ(GetProductStock(db, kRice), money("0"));
}

TEST_F(ConferenceForm, theCountReportListsTheItemsWithTheirTotals)
{
    // Must precede the opening of the count, which lists the products with stock at that moment.
    // With 8 of beans there are two lines to report.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                        "VALUES (900002, 2, 8, 'C', 'A', 1, CURRENT_DATE - 2)"));
    FormDriver f("TFrmConferenceStock");
    auto* w = f.as<TFrmConferenceStock>();
    ASSERT_TRUE(f.press("btnConferencia"));
    f.tick("cbEan", false);
    scan(f, "1");
    scan(f, "1");
    scan(f, "1");
    int pages = 0;
    // The preview is modal, so it is answered from this queued step and dismissed there to let the
    // press return. pages stays 0 if no preview appears, which makes the check for 1 cover that
    // case too.
    f.modals().then([&pages](QWidget* m) {
        auto* preview = qobject_cast<ReportPreview*>(m);
        ASSERT_NE(preview, nullptr);
        pages = preview->pageCount();
        ModalDriver::dismiss(m);
    });
    ASSERT_TRUE(f.press("btnVisualizar"));
    EXPECT_EQ(pages, 1);

    // Builds the report again from the window's own count and items, and renders it to a PDF whose
    // text can be read back.
    const ConferenceReport report(db, *w->Conference().Conference(), w->Conference().Items());
    const QString path = TestEnv::newDir(QStringLiteral("count")) + QStringLiteral("/count.pdf");
    RenderReportPdf(report.report(), path);
    const PdfText pdf = ReadPdfText(path);
    ASSERT_TRUE(pdf.error.isEmpty()) << pdf.error.toStdString();
    const QString all = pdf.allLines().join(QLatin1Char('\n'));
    // Three scans give the rice 3 against a stock of 5; the beans, never scanned, are still listed
    // with 0 against 8. The totals follow: 3 + 0 = 3 and 5 + 8 = 13.
    EXPECT_TRUE(pdf.inOrder({"Conferência de Estoque", "Data: " + today.toString("dd/MM/yyyy"), "Código EAN Produto Qtde Estoque Atual",
                             "1 7891000100103 ARROZ TIPO 1 5KG 3,00 5,00", "2 7891000200209 FEIJAO CARIOCA 1KG 0,00 8,00",
                             "Total 3,00 13,00"}))
        << all.toStdString();
    QFile::remove(path);
}

} // namespace
