// The stock and profit report windows and the product dialog that marks rows, worked
// through the form driver on a copy of the shop database with a catalogue and a
// ledger: what each window shows when it opens, the previews saved as PDF, the
// spreadsheet handed to the desktop's opener, failures shown and logged, the order
// discounts brought up to date before the profit report, and the dialog's search,
// marks, count, sorting and ways out.

#include "reports/forms/tests/ReportWindows.h"
#include "reports/tests/ReportRun.h"
#include "reports/tests/StockShop.h"

#include "core/base/testsupport/DayLogMark.h"
#include "platform/testsupport/FakeDesktopOpener.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ReadOnlyFolder.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PanelStatusBar.h"
#include "reports/OrderDiscounts.h"
#include "reports/ReportFrame.h"
#include "reports/forms/TFrmReportInventario.h"
#include "reports/forms/TFrmSearchSelected.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace reportstest;

namespace {

// Runs on process-wide state as well as the shop: the TIVRA_WORKDIR variable and the installed
// order discount update. Both are set during a test and undone in TearDown, so one test's folder
// or callback does not reach the next.
class StockReportForms : public ReportWindows<StockShop>
{
protected:
    void SetUp() override
    {
        ReportWindows::SetUp();
        work = TestEnv::newDir(QStringLiteral("work"));
        // Set before a test opens its window, so that exported spreadsheets land in this test's
        // own folder, where their path can be checked and the folder locked.
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
        companyParameter("1");
        // With the switch at 0 the profit report does not ask for an order discount update; the
        // profit test sets it to 30 to get the warning.
        parameter("UPDATEDISCOUNT", "0");
    }
    void TearDown() override
    {
        // The profit test installs a lambda that holds references to its own locals. Removing it
        // here covers a test that ends early too, since TearDown still runs and those locals are
        // gone by then.
        SetOrderDiscountUpdate(nullptr);
        qunsetenv("TIVRA_WORKDIR");
        ReportWindows::TearDown();
    }
    // Rice: 10 bought, 3 sold in March; cheese 2 bought; soap sold on an order.
    void seedLedger()
    {
        // Both invoices are entered before the stock rows that carry their numbers, 201 for the
        // purchases and 401 for the sale.
        purchaseInvoice(201, March(2));
        invoice({.id = 401, .date = March(10)});
        stock({.product = kRice, .quantity = "10", .date = March(2), .purchaseInvoice = 201});
        // A sale is a negative movement, so the rice balance is 10 - 3 = 7, the figure the
        // inventory, the movement report and the dialog's stock column are checked against.
        stock({.product = kRice, .quantity = "-3", .date = March(10), .salesInvoice = 401});
        stock({.product = kCheese, .quantity = "2", .date = March(2), .purchaseInvoice = 201});
        // Three different prices show which one a report took: the inventory's default choice must
        // give 10,00 for rice, not 9,00 or 11,00.
        price({.product = kRice, .date = March(1), .cost = "10", .merchandise = "9", .replacement = "11"});
        order({.id = 701, .date = March(5)});
        orderItem(701, kSoap, "2", "12", "24");
        // Added to the 2 bought, this makes 3,50 cheese in the movement report. It is also the one
        // adjustment in the ledger, a credit, so the adjustment report has nothing to show for
        // debits.
        creditAdjustment(801, kCheese, "1.5", March(6), 0, kCompany, kStockKeeper);
    }
    // Prints, expecting a preview, and reads it back.
    PdfText printed()
    {
        PdfText pdf;
        // The preview has to be queued before the button is pressed, because it is answered while
        // the press is still running; pdf is filled by then. A step left pending afterwards means
        // that no preview came up.
        queuePreview(pdf);
        // EXPECT and not ASSERT, because a gtest ASSERT can be used only in a function that
        // returns void.
        EXPECT_TRUE(f->press(QStringLiteral("sBtnPrint")));
        EXPECT_EQ(f->modals().pendingSteps(), 0) << "a preview was shown";
        return pdf;
    }

    QString work;
};

TEST_F(StockReportForms, eachWindowOpensWithItsCaptionFiltersAndTheCompany)
{
    struct Case {
        const char* form;
        const char* caption;
        QStringList controls;
        const char* focus; // nullptr: not looked at
    };
    // One row per window. The captions hold accented letters in UTF-8, hence the fromUtf8 in the
    // comparison below.
    const Case cases[] = {
        {"TFrmReportInventario", "Inventário",
         {"cbMaior", "cbPriceBuy", "rgEstoque", "cbStockNeg", "edtIdSession", "edtIdGroup", "edtIdSubGroup", "edtIdProduct",
          "edtMark", "cbOrdemAlfab", "cbExcel", "cbCodFiscal"},
         nullptr},
        {"TFrmReportSaleProduct", "Relatório [ Produto com Custos/Lucros ]",
         {"edtIdProduct", "edtIdSession", "edtIdGroup", "edtIdSubGroup", "cbOrdem", "cbExcel"}, nullptr},
        {"TFrmReportSaleProductStock", "Relatório [ Movimentaçao por Período }",
         {"edtIdProduct", "edtIdSession", "edtIdGroup", "edtIdSubGroup", "cbDebitCredit"}, nullptr},
        {"TFrmReportAdjust", "Ajuste de Produto(s)", {"edtIdProduct", "btnProduct", "edtDescProduct", "rgType"}, "dtEmitionStart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        open(c.form);
        EXPECT_EQ(f->form()->windowTitle(), QString::fromUtf8(c.caption));
        // The company comes from companyParameter in SetUp; the test types nothing into these
        // fields.
        EXPECT_EQ(f->text("edtEmpId"), "1");
        EXPECT_EQ(f->text("edtDescEmp"), "LOJA MODELO LTDA");
        for (const QString& name : c.controls)
            EXPECT_TRUE(f->has(name)) << name.toStdString();
        if (c.focus) {
            EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        }
    }
    // The loop ends on the adjustment window, so the windows with defaults of their own are opened
    // again, one after the other.
    open("TFrmReportInventario");
    EXPECT_EQ(f->text("lblInicial"), "Data Inventário");
    EXPECT_FALSE(f->control("dtEmitionEnd")->isVisible()) << "one date";
    EXPECT_EQ(f->control<QPushButton>("sBtnPrint")->text(), "Visualizar");
    EXPECT_EQ(f->text("cbPriceBuy"), "Custo Fornecedor");
    open("TFrmReportSaleProduct");
    EXPECT_EQ(f->text("cbOrdem"), "Descrição");
    open("TFrmReportSaleProductStock");
    EXPECT_TRUE(f->control<QCheckBox>("cbDebitCredit")->isChecked());
}

TEST_F(StockReportForms, theInventoryPreviewsOrCopiesIntoASpreadsheetTheDesktopOpens)
{
    seedLedger();
    open("TFrmReportInventario");
    // Dates are typed as bare digits, day, month, year: 31032024 comes out as 31/03/2024 in the
    // report's heading.
    f->type(QStringLiteral("dtEmitionStart"), QStringLiteral("31032024"));
    f->type(QStringLiteral("edtMark"), QStringLiteral("tio"));
    EXPECT_EQ(f->text("edtMark"), "TIO") << "the brand in upper case";
    const PdfText pdf = printed();
    // The row reads stock, price and value: 10 bought less 3 sold is 7,00, at a cost of 10,00,
    // which makes 70,00.
    EXPECT_TRUE(pdf.inOrder({"Inventário de Produtos", "Data Inventário: 31/03/2024", "1 ARROZ TIPO 1 5KG UN 7,00 10,00 70,00"}))
        << pdf.allLines().join('\n').toStdString();
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();

    // Put in place before the export is pressed, so that the path is recorded here instead of a
    // real program being started.
    FakeDesktopOpener opener;
    f->type(QStringLiteral("edtMark"), QString());
    f->tick(QStringLiteral("cbExcel"), true);
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    // The count runs from the opening of the window, so 1 is the preview printed above and the
    // export has added none.
    EXPECT_EQ(f->modals().shownCount(), 1) << "no preview this time";
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
    const QStringList opened = opener.opened();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first()).absolutePath(), QFileInfo(work).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(opened.first()));
    // Qt returns a null pointer when no override cursor is set, so this proves that the hourglass
    // was taken off again.
    EXPECT_FALSE(QApplication::overrideCursor());
    // The company rows belong to the connection module and are shared, so a filter left on would
    // narrow them for whatever reads them next.
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
}

TEST_F(StockReportForms, theInventorysClassLookupsCheckTheirChain)
{
    open("TFrmReportInventario");
    struct Step {
        const char* edit;
        const char* code;
        const char* box; // nullptr: the description shows
        const char* description;
    };
    // The order matters, as the steps share one window and each code stays in its field. Section 1
    // from the second step is what makes group 3 wrong in the third, and group 1 from the fourth
    // is what makes sub-group 3 wrong in the fifth.
    const Step steps[] = {
        {"edtIdGroup", "1", "O campo Grupo é inválido", ""},       // no section typed yet
        {"edtIdSession", "1", nullptr, "MERCEARIA"},
        {"edtIdGroup", "3", "O campo Grupo é inválido", ""},       // a group of another section
        {"edtIdGroup", "1", nullptr, "GRAOS"},
        {"edtIdSubGroup", "3", "O campo Grupo é inválido", ""},    // a sub-group of another group
        {"edtIdSubGroup", "2", nullptr, "FEIJAO"},
        {"edtIdProduct", "6", nullptr, "SERVICO DE ENTREGA"},     // a service is a product still
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.edit) + " " + s.code);
        // The box texts are compared as a whole list, so one left from the step before would fail
        // this one.
        f->boxes().clear();
        typeCode(s.edit, s.code);
        // The description field is found by its name: edtIdGroup gives edtDescGroup.
        const QString description = QString::fromLatin1(s.edit).replace(QStringLiteral("edtId"), QStringLiteral("edtDesc"));
        if (s.box) {
            EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(s.box)});
            // A refused code keeps the cursor in its own field, so the clerk can correct it there.
            EXPECT_EQ(f->focused(), QString::fromLatin1(s.edit));
        } else {
            EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
            EXPECT_EQ(f->text(description), QString::fromUtf8(s.description));
        }
    }
}

TEST_F(StockReportForms, whatKeepsTheInventoryFromComingOutIsShownAndLogged)
{
    seedLedger();
    open("TFrmReportInventario");
    // Nothing has been typed yet, so the missing date is what stops this print. With the date
    // filled in below, the later failures come from the export and the database.
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"A Data do Inventário deve ser preenchido!"});
    EXPECT_EQ(f->focused(), "dtEmitionStart");

    f->type(QStringLiteral("dtEmitionStart"), QStringLiteral("31032024"));
    f->tick(QStringLiteral("cbExcel"), true);
    struct Case {
        const char* name;
        bool readOnly;   // the work folder refuses the file
        bool opener;     // the desktop has a program to open it
        const char* box; // the box's beginning
    };
    // The two cases fail at different points: in the first the file cannot be written, in the
    // second it is written and then cannot be opened, which is why that box says where it was
    // saved.
    const Case cases[] = {
        {"readOnlyWorkFolder", true, true, "Não foi possível exportar para o Excel\nNão foi possível gravar "},
        {"noProgramToOpenIt", false, false, "A planilha foi gravada em "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->boxes().clear();
        FakeDesktopOpener opener(c.opener);
        // Held by pointer so that the lock exists only in the case that wants it and ends with
        // that pass; the second case needs the same folder writable again.
        std::unique_ptr<ReadOnlyFolder> locked;
        if (c.readOnly)
            locked = std::make_unique<ReadOnlyFolder>(work);
        // Taken anew in each pass. Both cases log the same prefix, so a mark set before the loop
        // would find two lines in the second pass instead of one.
        DayLogMark log;
        ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
        ASSERT_EQ(f->boxes().count(), 1);
        EXPECT_EQ(f->boxes().last().caption, "ERRO");
        // Only the beginning is compared, which leaves the rest of the message open.
        EXPECT_TRUE(f->boxes().last().text.startsWith(QString::fromUtf8(c.box))) << f->boxes().last().text.toStdString();
        EXPECT_EQ(log.grep(QStringLiteral("Erro ao gerar o inventário: ")).size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(QApplication::overrideCursor());
    }

    // The database went away: no longer only a day-log line.
    f->tick(QStringLiteral("cbExcel"), false);
    f->boxes().clear();
    // Closed after the window has opened and its date is typed, so the print itself is the step
    // that meets the dead connection.
    SqlConection().close();
    DayLogMark log;
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    ASSERT_EQ(f->boxes().count(), 1);
    EXPECT_TRUE(f->boxes().last().text.startsWith("Erro ao gerar o inventário: ")) << f->boxes().last().text.toStdString();
    EXPECT_EQ(log.grep(QStringLiteral("Erro ao gerar o inventário: ")).size(), 1);
    // No preview was shown in the whole test, neither by the refused print nor by the failed ones.
    EXPECT_EQ(f->modals().shownCount(), 0);
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(f->form()->isVisible());
}

TEST_F(StockReportForms, theProfitReportBringsTheOrderDiscountsUpToDateFirst)
{
    seedLedger();
    QStringList companies;
    // Starts at -1 so that an update that did not run cannot be mistaken for one that ran with 0
    // previews shown.
    int previews = -1;
    // Stands in for the real update. It records the company it was given and how many previews had
    // been shown when it was called, which is how the order of the two steps is checked.
    SetOrderDiscountUpdate([&](DbConnection&, const QString& company) {
        companies << company;
        previews = f->modals().shownCount();
        return Outcome::Success();
    });
    open("TFrmReportSaleProduct");
    period();
    const PdfText pdf = printed();
    EXPECT_EQ(companies, QStringList{"1"});
    EXPECT_EQ(previews, 0) << "before the report";
    // The figures fit together: 2 sold at 12,00 is 24,00, less a cost of 2 x 1,00 leaves 22,00,
    // and 22 over 2 is 1.100,00 per cent.
    EXPECT_TRUE(pdf.inOrder({"Saída por Produto(s)", "3 SABAO EM PO 1KG 2,00 2,00 1,00 24,00 12,00 22,00 1.100,00 12,00"}))
        << pdf.allLines().join('\n').toStdString();

    // Nothing installed and the switch on: the clerk is told, and the report follows.
    SetOrderDiscountUpdate(nullptr);
    // An UPDATE, since SetUp has already written the parameter's row. The window stays open, so
    // the print must pick up the new value by itself.
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '30' WHERE SP_CODE = 'UPDATEDISCOUNT'"));
    // The text is not needed here; printed() itself checks that the preview still came after the
    // warning.
    printed();
    EXPECT_EQ(f->boxes().texts(), QStringList{kOrderDiscountsNotUpdated});
    EXPECT_EQ(f->boxes().last().caption, "AVISO");
}

TEST_F(StockReportForms, theMovementReportAsksForBothDatesAndPreviews)
{
    seedLedger();
    open("TFrmReportSaleProductStock");
    // The two dates are left out in turn, as each has its own warning. The boxes are cleared
    // between the two because the whole list is compared.
    period("01032024", "");
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"A Data Final deve ser preenchido!"});
    EXPECT_EQ(f->focused(), "dtEmitionEnd");
    period("", "31032024");
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"A Data da Venda deve ser preenchido!"});
    period();
    const PdfText pdf = printed();
    // With the box ticked, as it is on opening, the debits come before the credits: -3,00, then
    // 10,00, then the balance of 7,00.
    EXPECT_TRUE(pdf.inOrder({"Saída por Produto(s) com Estoque", "ARROZ TIPO 1 5KG 1 -3,00 10,00 7,00"}))
        << pdf.allLines().join('\n').toStdString();
    // Unticked, the first two columns change places and the balance stays. Cheese shows 3,50 in
    // credits, the 2 bought plus the 1,5 adjusted, and no debit.
    f->tick(QStringLiteral("cbDebitCredit"), false);
    const PdfText credits = printed();
    EXPECT_TRUE(credits.inOrder({"ARROZ TIPO 1 5KG 1 10,00 -3,00 7,00", "QUEIJO MINAS KG 5 3,50 0,00 3,50"}))
        << credits.allLines().join('\n').toStdString();
}

TEST_F(StockReportForms, theAdjustmentReportChecksItsProductAndPreviewsEachDirection)
{
    seedLedger();
    open("TFrmReportAdjust");
    typeCode("edtIdProduct", "77");
    EXPECT_EQ(f->boxes().texts(), QStringList{"O campo Product é inválido"});
    EXPECT_EQ(f->focused(), "edtIdProduct");
    f->boxes().clear();
    typeCode("edtIdProduct", "5");
    EXPECT_EQ(f->text("edtDescProduct"), "QUEIJO MINAS KG");
    period();
    const PdfText pdf = printed();
    EXPECT_TRUE(pdf.inOrder({"Ajuste de Produto(s)Estoque", "Data 06/03/2024", "E5 QUEIJO MINAS KG C 1,50 JOSE ESTOQUISTA"}))
        << pdf.allLines().join('\n').toStdString();
    // The seeded adjustment is a credit, so the same period with debits chosen finds no rows. No
    // preview is queued, as a box is all that is expected.
    f->choose(QStringLiteral("rgType"), QStringLiteral("Débito"));
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{kNoRowsInPeriod});
}

// The dialog's rows: the product codes as the grid shows them.
QList<int> codes(TFrmSearchSelected* d)
{
    // The codes keep the order of the rows, so one list checks both what a search found and how
    // the grid is sorted.
    QList<int> out;
    ClientDataSet* cds = d->CdsSearch();
    for (int r = 0; r < cds->VisibleRowCount(); ++r)
        out << cds->ValueAt(r, cds->FieldByName(QStringLiteral("Codigo"))->index()).toInt();
    return out;
}

TEST_F(StockReportForms, theProductDialogSearchesMarksCountsSortsAndHandsBackTheHighlightedProduct)
{
    seedLedger();
    open("TFrmReportSaleProductStock");
    // The checks on the dialog run inside a queued step. If the dialog did not open they would be
    // skipped without a failure, and this flag is what reveals it.
    bool searched = false;
    // Queued before F9 is sent further down, because that key press does not return until the
    // dialog has closed.
    f->modals().then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmSearchSelected*>(modal);
        ASSERT_TRUE(d);
        EXPECT_EQ(modal->windowTitle(), "Consulta Produto");
        EXPECT_EQ(FrmSearchSelected, d);
        // Inside within() the driver finds its controls in the dialog and not in the report window
        // behind it.
        f->within(d, [&] {
            QStringList criteria;
            for (int i = 0; i < d->cbTypeSearch->count(); ++i)
                criteria << d->cbTypeSearch->itemText(i);
            EXPECT_EQ(criteria, (QStringList{"Descrição", "Codigo", "EAN", "Codigo Fiscal"}));
            EXPECT_EQ(f->focused(), "cbTypeSearch");
            // A second F9 behind the open dialog opens nothing.
            QTest::keyClick(f->control<QLineEdit>(QStringLiteral("edtSearch")), Qt::Key_F9);
            // Nothing has been typed to search for, so the search lists products without narrowing
            // them.
            ASSERT_TRUE(f->press(QStringLiteral("btnSearch")));
            searched = true;
            // Every active product, the inactive one left out.
            EXPECT_EQ(codes(d), (QList<int>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
            ClientDataSet* cds = d->CdsSearch();
            EXPECT_EQ(cds->FieldByName(QStringLiteral("Estoque"))->displayFormat(), ",0.00");
            EXPECT_EQ(d->dbgDados->columnWidth(1), 45);
            EXPECT_EQ(d->dbgDados->columnWidth(2), 150);
            EXPECT_EQ(d->dbgDados->columnWidth(4), 90);
            // Column widths are checked by position, field values by name; Locate brings the
            // wanted product to the current row, from which value() reads.
            ASSERT_TRUE(cds->Locate(QStringLiteral("Codigo"), 1));
            EXPECT_EQ(ReportAmount(cds->FieldByName(QStringLiteral("Estoque"))->value()), amount("7"));
            ASSERT_TRUE(cds->Locate(QStringLiteral("Codigo"), 6));
            EXPECT_EQ(ReportAmount(cds->FieldByName(QStringLiteral("Estoque"))->value()), Money()) << "no stock control";

            // Space marks the current row and unmarks it again.
            ASSERT_TRUE(cds->Locate(QStringLiteral("Codigo"), 2));
            f->key(QStringLiteral("dbgDados"), Qt::Key_Space);
            EXPECT_EQ(cds->FieldByName(QStringLiteral("X"))->asString(), "X");
            EXPECT_EQ(d->StatusBar1->panelText(0), "Total de registro(s) marcado(s): 1");
            f->key(QStringLiteral("dbgDados"), Qt::Key_Space);
            // Trimmed, so an unmarked row may hold an empty text or blanks.
            EXPECT_EQ(cds->FieldByName(QStringLiteral("X"))->asString().trimmed(), "");
            EXPECT_EQ(d->StatusBar1->panelText(0), "Total de registro(s) marcado(s): 0");
            // "Marcar Todos" marks every row, keeping the current one, and back.
            ASSERT_TRUE(cds->Locate(QStringLiteral("Codigo"), 4));
            f->tick(QStringLiteral("cbMarca"), true);
            EXPECT_EQ(d->cbMarca->text(), "Desmarcar Todos");
            // All nine rows of the list above, products 1 to 10 without 7.
            EXPECT_EQ(d->StatusBar1->panelText(0), "Total de registro(s) marcado(s): 9");
            EXPECT_EQ(cds->FieldByName(QStringLiteral("Codigo"))->asInteger(), 4);
            f->tick(QStringLiteral("cbMarca"), false);
            EXPECT_EQ(d->cbMarca->text(), "Marcar Todos");
            EXPECT_EQ(d->StatusBar1->panelText(0), "Total de registro(s) marcado(s): 0");

            // A title click sorts descending first, the next (any column) ascending.
            d->dbgDados->horizontalHeader()->sectionClicked(2); // "Produto"
            EXPECT_EQ(codes(d).first(), 6) << "SERVICO DE ENTREGA first, descending";
            // Sorting also moves to the first row, so the product highlighted before the click is
            // not kept.
            EXPECT_EQ(cds->RecNo(), 1);
            // The direction alternates from click to click whatever the column, so this first
            // click on the code sorts ascending.
            d->dbgDados->horizontalHeader()->sectionClicked(1); // "Codigo"
            EXPECT_EQ(codes(d).first(), 1);

            // The highlighted product goes back through "&Sair".
            ASSERT_TRUE(cds->Locate(QStringLiteral("Codigo"), 5));
            ASSERT_TRUE(f->press(QStringLiteral("btnSair")));
        });
    });
    f->key(QStringLiteral("edtIdProduct"), Qt::Key_F9);
    EXPECT_TRUE(searched);
    // One dialog in all, although F9 was pressed a second time while it was open.
    EXPECT_EQ(f->modals().shownCount(), 1);
    EXPECT_EQ(f->text("edtIdProduct"), "5");
    EXPECT_EQ(f->focused(), "edtIdProduct");
    EXPECT_FALSE(FrmSearchSelected) << "freed when it closed";

    // By code, and Enter in the grid closes with OK; the next search is a new dialog.
    f->modals().then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmSearchSelected*>(modal);
        ASSERT_TRUE(d);
        f->within(d, [&] {
            f->choose(QStringLiteral("cbTypeSearch"), QStringLiteral("Codigo"));
            f->type(QStringLiteral("edtSearch"), QStringLiteral("2"));
            f->key(QStringLiteral("edtSearch"), Qt::Key_Return);
            EXPECT_EQ(codes(d), QList<int>{2});
            // Enter in the search field moves to the grid after searching, so a second Enter takes
            // the product found.
            EXPECT_EQ(f->focused(), "dbgDados");
            f->key(QStringLiteral("dbgDados"), Qt::Key_Return);
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnProduct")));
    EXPECT_EQ(f->text("edtIdProduct"), "2");
    // The dialog hands back the code alone; Enter in the field runs the lookup that fills in the
    // description.
    f->key(QStringLiteral("edtIdProduct"), Qt::Key_Return);
    EXPECT_EQ(f->text("edtDescProduct"), "FEIJAO CARIOCA 1KG") << "the validated lookup";
}

TEST_F(StockReportForms, aSearchThatCannotRunIsShownAndLoggedAndTheTimeLoggedWhenAsked)
{
    open("TFrmReportSaleProductStock");
    Config().SQLLog = true;
    // Set before the dialog opens, so the lines counted at the end take in everything the dialog
    // logs.
    DayLogMark log;
    f->modals().then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmSearchSelected*>(modal);
        ASSERT_TRUE(d);
        f->within(d, [&] {
            // In SQL the quote would end the text and the percent would match anything. Taken
            // literally, they give a search that runs and finds nothing.
            f->type(QStringLiteral("edtSearch"), QStringLiteral("D'OURO 100%"));
            ASSERT_TRUE(f->press(QStringLiteral("btnSearch")));
            EXPECT_TRUE(codes(d).isEmpty()) << "the quote and the percent taken as they are";
            f->choose(QStringLiteral("cbTypeSearch"), QStringLiteral("Codigo"));
            // Letters where a numeric code is expected make the search itself fail, unlike the one
            // above, which ran and came back empty.
            f->type(QStringLiteral("edtSearch"), QStringLiteral("ABC"));
            ASSERT_TRUE(f->press(QStringLiteral("btnSearch")));
            EXPECT_EQ(f->boxes().texts(), QStringList{"Não foi possivel executa esta pesquisa"});
            EXPECT_EQ(f->boxes().last().caption, "ERRO");
            f->key(QStringLiteral("edtSearch"), Qt::Key_Escape);
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnProduct")));
    EXPECT_EQ(f->text("edtIdProduct"), "") << "cancelled";
    // Two searches were pressed and one timing line and one error line are expected, so the counts
    // would show a message written twice.
    EXPECT_EQ(log.grep(QStringLiteral("Open Query demorou (")).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.grep(QStringLiteral("Erro na função OpenQuery - ")).size(), 1);
    EXPECT_EQ(log.grep(QStringLiteral("Verificando conexão com banco de dados...")).size(), 1);
}

} // namespace
