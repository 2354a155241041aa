// The stock windows on the seeded shop, as the clerk uses them: the movement browser's
// look-up, grid, summary and period; the debit and credit dialogs with their refusals;
// the zeroing under the supervisor's password; and the listing read back as text. The
// fixture checks after each test that the balances agree with a direct sum.

#include "stock/forms/TFrmAdjustStock.h"
#include "stock/forms/TFrmDriveStockAdjust.h"

#include "core/forms/testsupport/FormDriver.h"
#include "core/lookups/BusinessLookups.h"
#include "platform/textprint/TextPrintPreview.h"
#include "stock/forms/tests/StockWindowFixture.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QTableWidget>

using namespace purchasetest;

namespace {

// These helpers feed the ledger directly, drive the product look-up by keyboard and queue an
// answer for a dialog. The tests press a button only after its dialog's handler is queued, because
// the handler has to be waiting when the window opens.
class StockForms : public StockWindowFixture
{
protected:
    // Stores the row under 900000 plus the given id, so a test can reach it later: id 2 becomes
    // PRS_ID 900002. The quantity goes in exactly as written, and the dc letter does not change
    // its sign. A 'D' row given as "3" is stored as +3 until the test makes it negative.
    void stockRow(int id, int product, const char* quantity, const char* dc, const QDate& date, int company = kCompany)
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                            "VALUES (:ID, :PRD, :Q, :DC, 'A', :COP, :D)"),
             {{"ID", 900000 + id}, {"PRD", product}, {"Q", QVariant::fromValue(money(quantity))},
              {"DC", QString::fromLatin1(dc)}, {"COP", company}, {"D", date}});
    }
    // The EAN box is set before the code is typed, since it decides whether the code is read as a
    // bar code or as a product key. Return then starts the search, so the box has to hold its
    // final state by that point.
    static void loadProduct(FormDriver& f, const char* code, bool ean)
    {
        f.tick("cbCodigoBarra", ean);
        f.type("edtCodigo", QString::fromLatin1(code));
        f.key("edtCodigo", Qt::Key_Return);
    }
    // Queues the answer to the company question that zeroing asks after the password. Tests call
    // it after password() and before pressing btnZerar, which is the order in which the two
    // dialogs appear.
    static void company(FormDriver& f, const char* code)
    {
        // The handler keeps only the pointer to the code and runs later, so the text must outlive
        // this call; the string literals passed by the tests do. A failed ASSERT_NE leaves the
        // handler alone, not the test around it.
        f.modals().then([code](QWidget* m) {
            auto* input = qobject_cast<QInputDialog*>(m);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->windowTitle(), QStringLiteral("Empresa"));
            input->setTextValue(QString::fromLatin1(code));
            input->accept();
        });
    }
};

TEST_F(StockForms, theBrowserFindsTheProductAndShowsItsMovementsSummaryAndPeriod)
{
    stockRow(1, kRice, "10", "C", QDate(2026, 1, 5));
    stockRow(2, kRice, "3", "D", QDate(2026, 2, 5), kBranch);
    // Row 900002 went in as +3 although it is a debit. The summary adds signed quantities, so it
    // needs -3 here to show "-3,000" for the branch.
    exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_QTDE = -3 WHERE PRS_ID = 900002"));
    FormDriver f("TFrmDriveStockAdjust");
    auto* w = f.as<TFrmDriveStockAdjust>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Manutenção de Estoque"));

    struct Bad {
        const char* code;
        bool ean;
        const char* message;
    };
    // The cases are letters with EAN ticked, a full 13-digit bar code with EAN cleared, and 11
    // digits with EAN ticked. The first two get the EAN hint, while the last gets the message
    // about the number of digits.
    for (const Bad& b : {Bad{"ABC", true, "Marque a Opção EAN para pesquisar pelo código de barra"},
                         Bad{"7891000100103", false, "Marque a Opção EAN para pesquisar pelo código de barra"},
                         Bad{"78910001001", true, "Código de barras inválido: informe 8, 12 ou 13 dígitos."}}) {
        SCOPED_TRACE(b.code);
        loadProduct(f, b.code, b.ean);
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(b.message)});
        // A product id of 0 means that no product is loaded, so a refused search must leave it at
        // 0.
        EXPECT_EQ(w->productId(), 0);
        // The recorded messages pile up, and the next case compares the whole list with its one
        // message, so the list is emptied here.
        f.boxes().clear();
    }

    loadProduct(f, "7891000100103", true);
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('|').toStdString();
    EXPECT_EQ(f.text("edtDescProduct"), QStringLiteral("ARROZ TIPO 1 5KG"));
    // Both movements are listed although they belong to different companies. The debit of 5
    // February is row 0 and the credit of 5 January is row 1.
    ASSERT_EQ(w->dbgMovimentacao->rowCount(), 2);
    EXPECT_EQ(cell(w->dbgMovimentacao, 0, 0), QStringLiteral("05/02/2026")); // newest first
    EXPECT_EQ(cell(w->dbgMovimentacao, 0, 2), QStringLiteral("Saída"));
    EXPECT_EQ(cell(w->dbgMovimentacao, 0, 9), QStringLiteral("00002"));
    EXPECT_EQ(cell(w->dbgMovimentacao, 1, 2), QStringLiteral("Entrada"));
    ASSERT_EQ(w->dbgResumo->rowCount(), 2);
    // The branch's debit fills row 1 and the credit of 10 is in row 0. Quantities are shown with a
    // decimal comma and three places, so 10 reads "10,000".
    EXPECT_EQ(cell(w->dbgResumo, 1, 2), QStringLiteral("-3,000"));
    EXPECT_EQ(cell(w->dbgResumo, 0, 3), QStringLiteral("10,000"));

    // The dates are typed as bare digits, day first: 01012026 is 1 January 2026. The period up to
    // 31 January keeps the movement of 5 January and drops that of 5 February.
    f.type("dtStartMov", "01012026");
    f.type("dtEndMov", "31012026");
    ASSERT_TRUE(f.press("btnPesqMov"));
    ASSERT_EQ(w->dbgMovimentacao->rowCount(), 1);
    EXPECT_EQ(cell(w->dbgMovimentacao, 0, 0), QStringLiteral("05/01/2026"));
    // With the end date emptied the list shows both movements again, even though the start date is
    // still filled in.
    f.type("dtEndMov", "");
    ASSERT_TRUE(f.press("btnPesqMov"));
    EXPECT_EQ(w->dbgMovimentacao->rowCount(), 2);
}

TEST_F(StockForms, aDebitOfTwoOnFiveLeavesThreeAndACreditAddsAfterTheRefusals)
{
    stockRow(1, kRice, "5", "C", QDate(2026, 1, 5));
    FormDriver f("TFrmDriveStockAdjust");
    auto* w = f.as<TFrmDriveStockAdjust>();
    loadProduct(f, "1", false);
    ASSERT_EQ(w->productId(), kRice);

    // The checks on the dialog sit in a handler that would simply not run if no dialog opened.
    // This flag, tested after the press, turns that silence into a failure.
    bool shown = false;
    f.modals().then([&](QWidget* m) {
        auto* d = qobject_cast<TFrmAdjustStockDebit*>(m);
        ASSERT_NE(d, nullptr);
        shown = true;
        // Inside within() the driver looks up its widgets in the dialog. Both windows have an
        // edtDescProduct, so without it the name could lead to the browser's own field.
        f.within(d, [&] {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Ajuste de Estoque - Saída"));
            EXPECT_EQ(f.text("edtDescProduct"), QStringLiteral("ARROZ TIPO 1 5KG"));
            EXPECT_EQ(f.text("dbeIdCompany"), QStringLiteral("1"));
            EXPECT_EQ(f.text("edtDescCompany").isEmpty(), false);
            EXPECT_EQ(f.focused(), QStringLiteral("dbeQtde"));
            struct Step {
                const char* company;
                const char* quantity;
                const char* message;
                const char* focus;
            };
            // Every step fills both fields again, so that only one of them is wrong: no company,
            // the unknown company 77, then a quantity of 0. The dialog stays open after a refusal,
            // and the focus must land on the field named by the message.
            for (const Step& s : {Step{"", "2", "O Campo Empresa deve ser informado um valor!", "dbeIdCompany"},
                                  Step{"77", "2", "O campo Empresa é inválido", "dbeIdCompany"},
                                  Step{"1", "0", "O Campo Qtde deve ser informado um valor!", "dbeQtde"}}) {
                f.type("dbeIdCompany", QString::fromLatin1(s.company));
                f.type("dbeQtde", QString::fromLatin1(s.quantity));
                f.boxes().clear();
                f.press("btnGravar");
                EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(s.message)});
                EXPECT_EQ(f.focused(), QString::fromLatin1(s.focus));
            }
            // The company takes digits only.
            f.type("dbeIdCompany", "a1b");
            EXPECT_EQ(f.text("dbeIdCompany"), QStringLiteral("1"));
            // The chosen reason is stored with the movement: QUEBRA arrives in the ledger as
            // PRS_TYPEADJUST = 1, which is checked after the dialog closes.
            f.choose("dbcTipoAjuste", "QUEBRA");
            f.type("dbeQtde", "2");
            f.boxes().clear();
            f.press("btnGravar");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('|').toStdString();
        });
    });
    ASSERT_TRUE(f.press("btnAjusteSaida"));
    EXPECT_TRUE(shown);
    // The opening 5 less the debit of 2 leaves 3.
    EXPECT_EQ(GetProductStock(db, kRice), money("3"));
    // The clerk types a positive 2, and the save turns it into -2 with the letter D. Since
    // balances are plain sums of PRS_QTDE, the stored sign is what lowers the stock.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE PRD_ID = 1 AND PRS_QTDE = -2 AND PRS_DC = 'D' "
                                   "AND PRS_TYPEADJUST = 1")),
              1);
    // The browser starts again from an empty product.
    EXPECT_EQ(f.text("edtCodigo"), QString());
    EXPECT_EQ(w->productId(), 0);

    // The saved debit emptied the browser, so the product has to be loaded again before another
    // adjustment can be opened.
    loadProduct(f, "1", false);
    f.modals().then([&](QWidget* m) {
        auto* d = qobject_cast<TFrmAdjustStockCredit*>(m);
        ASSERT_NE(d, nullptr);
        f.within(d, [&] {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Ajuste de Estoque - Entrada"));
            f.type("dbeIdCompany", "2");
            f.type("dbeQtde", "4,5");
            // Return in the quantity field is enough to save; btnGravar is not pressed in this
            // dialog.
            f.key("dbeQtde", Qt::Key_Return);
        });
    });
    ASSERT_TRUE(f.press("btnAjusteEntrada"));
    // 3 left by the debit plus 4,5 credited gives 7.5 over both companies. The next line shows
    // that the credit went to the branch alone, because company 2 was typed.
    EXPECT_EQ(GetProductStock(db, kRice), money("7.5"));
    EXPECT_EQ(directStock(kRice, kBranch), money("4.5"));

    // Cancelling writes nothing.
    loadProduct(f, "1", false);
    f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
    ASSERT_TRUE(f.press("btnAjusteSaida"));
    EXPECT_EQ(GetProductStock(db, kRice), money("7.5"));
}

TEST_F(StockForms, zeroingNeedsTheSupervisorsPasswordForOneProductOrAll)
{
    stockRow(1, kRice, "5", "C", QDate(2026, 1, 5));
    stockRow(2, kBeans, "8", "C", QDate(2026, 1, 5));
    // Zeroing takes only products whose section, group and subgroup are active, so the seeded
    // products must be classified first.
    classify();
    FormDriver f("TFrmDriveStockAdjust");
    loadProduct(f, "1", false);

    // A wrong password: nothing asked further, nothing zeroed.
    password(f, "ERRADA");
    ASSERT_TRUE(f.press("btnZerar"));
    EXPECT_EQ(f.boxes().texts(), QStringList{"Senha de Supervisor Inválida!"});
    EXPECT_EQ(GetProductStock(db, kRice), money("5"));
    f.boxes().clear();

    password(f, "SUP1");
    company(f, "1");
    ASSERT_TRUE(f.press("btnZerar"));
    // The question comes before the success message, and it names the product because one is
    // loaded. With none loaded, the last part of this test gets the wording for the whole stock
    // instead.
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{"Deseja realmente zerar  [ Produto ARROZ TIPO 1 5KG ] estoque ?", "Estoque zerado com sucesso!"}));
    EXPECT_EQ(GetProductStock(db, kRice), money("0"));
    EXPECT_EQ(GetProductStock(db, kBeans), money("8"));
    f.boxes().clear();

    // Every product of the company, with none loaded.
    f.type("edtCodigo", "");
    // No product has the key 99, so this search leaves the browser with no product loaded, which
    // is what makes btnZerar act on the whole stock. Its message is cleared so that only the boxes
    // from zeroing are compared below.
    loadProduct(f, "99", false);
    f.boxes().clear();
    password(f, "SUP1");
    company(f, "1");
    ASSERT_TRUE(f.press("btnZerar"));
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Deseja realmente zerar todo estoque ?", "Estoque zerado com sucesso!"}));
    // The rice was already at 0, so the beans' 8 is the balance that shows the run for all
    // products at work.
    EXPECT_EQ(GetProductStock(db, kBeans), money("0"));
}

TEST_F(StockForms, theListingShowsTheMovementsOfTheGridWithTheirTotals)
{
    stockRow(1, kRice, "10", "C", QDate(2026, 1, 5));
    stockRow(2, kRice, "4", "D", QDate(2026, 2, 5));
    // As in the browser test, the debit is made negative by hand, because the insert stored it as
    // +4.
    exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_QTDE = -4 WHERE PRS_ID = 900002"));
    FormDriver f("TFrmDriveStockAdjust");
    loadProduct(f, "1", false);
    QStringList page;
    // The page is copied out before the preview is dismissed, so the checks can run after the
    // window is gone. It is captured by reference and therefore declared outside the handler.
    f.modals().then([&page](QWidget* m) {
        auto* preview = qobject_cast<TextPrintPreview*>(m);
        ASSERT_NE(preview, nullptr);
        page = preview->document().pageText(0);
        ModalDriver::dismiss(m);
    });
    ASSERT_TRUE(f.press("btnImprimir"));
    // The checks below use fixed positions from the top and from the end. Nine lines are enough to
    // keep page[5] and page[size - 4] inside the list.
    ASSERT_GE(page.size(), 9);
    EXPECT_EQ(page[1], QStringLiteral("Produto: 00001 - ARROZ TIPO 1 5KG"));
    EXPECT_TRUE(page[5].startsWith(QStringLiteral("05/02/2026"))) << page[5].toStdString();
    // The totals are counted from the end of the page, since the number of movement lines varies.
    // The debit is printed as 4,00 without its sign, and 10,00 less 4,00 gives the 6,00 of the
    // last total. The listing shows two decimals where the grid shows three.
    EXPECT_TRUE(page[page.size() - 4].contains(QStringLiteral("  Total Crédito:         10,00")));
    EXPECT_TRUE(page[page.size() - 3].contains(QStringLiteral("(-)Total Débito:          4,00")));
    EXPECT_TRUE(page[page.size() - 2].contains(QStringLiteral("    Total Geral:          6,00")));
}

} // namespace
