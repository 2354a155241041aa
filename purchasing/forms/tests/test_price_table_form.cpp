// The price table screen as the clerk works it on the purchase shop: the filters and
// the totals, the company, ticking with and without the label count, "Marcar Todos",
// the printed price table, labels on a label printer in the background and on
// sheets, the bulk change through its dialog, the scale file and the export.
#include "purchasing/forms/tests/InvoiceWindowFixture.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/label/LabelPrintTask.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PanelStatusBar.h"
#include "purchasing/OrderFileReader.h"
#include "purchasing/ShelfLabels.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmTablePriceProduct.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QTest>

using namespace purchasetest;

namespace {

// SetUp prepares data only; open() builds the window, so a test can first store the parameters,
// rights or label settings that the window must find. The helpers then work the screen through the
// driver f, and window() and list() read it directly, so neither can be used before open().
// Dialogs are modal: their answers are queued on f->modals() before the key or button that brings
// them up.
class PriceTableForm : public ProgramConnectionFixture<PurchaseFixture>
{
protected:
    void SetUp() override
    {
        // The base goes first, because the statements below change products that must already be
        // in the database.
        ProgramConnectionFixture::SetUp();
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_TIKET = 'S', PRD_DESCREFERENCE = PRD_DESCRIPTION"));
        // Stock: rice 5, beans 2 (a voided credit does not count), oil 0, coffee -1.
        int id = 900;
        // The id is raised before it is bound, so the rows take 901 to 905. Products 3, 5 and 7
        // get no stock row at all, which the stock filter must treat like oil's 0. Coffee falls
        // below zero through a credit of -1, not through a debit.
        for (const auto& [product, qty, status] : std::initializer_list<std::tuple<int, const char*, const char*>>{
                 {1, "5", "A"}, {2, "2", "A"}, {2, "50", "I"}, {4, "0", "A"}, {6, "-1", "A"}})
            exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (:I, :P, 1, :Q, 'C', :S)"),
                 {{QStringLiteral("I"), ++id}, {QStringLiteral("P"), product}, {QStringLiteral("Q"), QString::fromLatin1(qty)},
                  {QStringLiteral("S"), QString::fromLatin1(status)}});
        // The same company as the stock rows above; the window must open on it for those
        // quantities to count.
        setParameter(QStringLiteral("COMPANY"), QStringLiteral("1"));
    }
    // A second call replaces the earlier window with a new one. The export folder is set on the
    // window itself, so each opened window needs it again.
    void open()
    {
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmTablePriceProduct"));
        window()->setExportDir(TestEnv::newDir(QStringLiteral("pricetable")));
    }

    TFrmTablePriceProduct* window() const { return f->as<TFrmTablePriceProduct>(); }
    // This is the window's own dataset, not a copy. Moving its cursor moves the row that the
    // grid's Space acts on, and reading it sees ticks and counts as the form left them.
    ClientDataSet& list() const { return *window()->products().cdsSearchTablePrice; }
    // Walks the whole list and leaves the cursor on the first row, not where it was, so a test
    // that checks the cursor must do so before calling this. The ids come back by value, so a loop
    // over them may call cell(), which moves the cursor. A closed dataset gives an empty list.
    QList<int> listed() const
    {
        QList<int> ids;
        if (!list().Active())
            return ids;
        for (list().First(); !list().Eof(); list().Next())
            ids << list().FieldByName(QStringLiteral("PRD_ID"))->asInteger();
        list().First();
        return ids;
    }
    void search() { ASSERT_TRUE(f->press(QStringLiteral("btnPesquisar"))); }
    void go(int id)
    {
        // A failed ASSERT leaves only this helper. The caller runs on with whatever row is
        // current, so the first failure reported is the one to look at.
        ASSERT_TRUE(list().Locate(QStringLiteral("PRD_ID"), id));
    }
    // Leaves the cursor on the row it read, and a later Space would act there.
    QString cell(int id, const char* field)
    {
        go(id);
        return list().FieldByName(QString::fromLatin1(field))->asString();
    }
    // Space on the product's row; with the label count asked, `count` is typed ("" cancels).
    void tick(int id, const char* count = nullptr)
    {
        // Space works on the current row, so the product has to be found before the key is sent.
        go(id);
        if (count) {
            // Queued before the key press below, since the count dialog is answered while that
            // press is still running. A null count queues nothing and stands for a tick that must
            // not ask.
            f->modals().then([this, count](QWidget* d) {
                f->within(d, [this, count, d] {
                    if (!*count) {
                        ModalDriver::dismiss(d);
                        return;
                    }
                    f->type(QStringLiteral("edtQtde"), QString::fromLatin1(count));
                    f->press(QStringLiteral("btnOk"));
                });
            });
        }
        f->key(QStringLiteral("dbgProducts"), Qt::Key_Space);
        // A step still pending means the count dialog never came up, so a missing question fails
        // here and not later at a wrong count.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    PdfText previewed(const std::function<void()>& action) { return PreviewedPdf(*f, action); }
    // The layout goes into TTA_COLPRINT as the number behind ShelfLayout. This inserts and never
    // replaces, so a test that tries several printers has to delete the earlier row itself.
    void storeLabelSettings(int model, int layout, const QString& port)
    {
        exec(QStringLiteral("INSERT INTO TICKETARGOX (COP_ID, TTA_MODELPRINT, TTA_PORTPRINT, TTA_DPIPRINT, TTA_COLPRINT, TTA_PRICE, "
                            "TTA_DESCRED, TTA_FONT, TTA_STATUS) VALUES (1, :M, :P, 0, :L, 1, 0, 1, 'A')"),
             {{QStringLiteral("M"), model}, {QStringLiteral("P"), port}, {QStringLiteral("L"), layout}});
    }
    // "&Etiqueta" with the settings dialog answered by "&Imprimir".
    void printLabels()
    {
        f->modals().then([this](QWidget* d) { f->within(d, [this] { f->press(QStringLiteral("btnImprimir")); }); });
        ASSERT_TRUE(f->press(QStringLiteral("btnEtiqueta")));
        // This only proves that the settings dialog was answered. Labels may still be printing
        // when the helper returns, so callers wait until printTask() is null before they look at
        // the result.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    // Panel 0 holds the list's totals; panel 1 tells how a label print ended.
    QString status(int panel = 0) const { return window()->StatusBar1->panelText(panel); }
};

TEST_F(PriceTableForm, opensOnTheCompanyFiltersTheListAndShowsItsTotals)
{
    open();
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Tabela de Produto(s) "));
    EXPECT_EQ(window()->lblForm->text(), QStringLiteral("Tabela de Produto(s) "));
    EXPECT_TRUE(window()->ckStock->isChecked());
    EXPECT_EQ(f->text(QStringLiteral("edtIdCompany")), QStringLiteral("1"));
    EXPECT_FALSE(f->text(QStringLiteral("edtCompanyName")).isEmpty());
    // Neither the right nor the scale parameter: both panels hidden.
    EXPECT_FALSE(window()->pnUpdatePrice->isVisible());
    EXPECT_FALSE(window()->pnBalance->isVisible());

    // In stock only: rice and beans; the voided credit leaves beans at 2.
    search();
    EXPECT_EQ(listed(), (QList<int>{1, 2})) << "by description";
    // The first figure adds up quantities and the second counts rows: rice 5 and beans 2 make 7 in
    // two records. Counting the voided 50 would give 57.
    EXPECT_EQ(status(), QStringLiteral("Total de produto(s): 7 /  Total de Registro(s): 2"));
    EXPECT_EQ(cell(2, "ESTOQUE").toDouble(), 2.0);

    // Without the stock filter the products with no stock, or less than none, come in as well.
    // Ordering by code makes the expected lists below plain ascending ids.
    f->tick(QStringLiteral("ckStock"), false);
    f->choose(QStringLiteral("cbOrder"), QStringLiteral("Código"));
    const struct {
        const char* control;
        const char* text;
        QList<int> ids;
    } filters[] = {
        {"edtCodProduct", "4", {4}},
        {"edtDescription", "fei", {2}},
        {"edtCodFiscal", "U", {6}},
        {"edtBarcode", "7891000200209", {2}},
        // 12 digits find the product stored with a leading zero.
        {"edtBarcode", "789100030030", {3}},
        {"edtCodProduct", "", {1, 2, 3, 4, 5, 6, 7}},
    };
    // Must run before the loop: the filter row for product 3 types the 12 digits 789100030030,
    // while the stored code has 13 with the zero in front.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '0789100030030' WHERE PRD_ID = 3"));
    for (const auto& c : filters) {
        SCOPED_TRACE(c.control);
        // All four fields are emptied on each pass, or the text of the pass before would go on
        // narrowing the list. The last row of the table relies on this to get all seven products
        // back.
        for (const char* e : {"edtCodProduct", "edtDescription", "edtCodFiscal", "edtBarcode"})
            f->type(QString::fromLatin1(e), QString());
        f->type(QString::fromLatin1(c.control), QString::fromLatin1(c.text));
        search();
        EXPECT_EQ(listed(), c.ids);
    }

    // A scanned code that finds one product empties the field for the next scan (Enter searches).
    f->type(QStringLiteral("edtBarcode"), QStringLiteral("7891000100103"));
    // Enter is the path under test here; the loop above used the search button.
    f->key(QStringLiteral("edtBarcode"), Qt::Key_Return);
    EXPECT_EQ(listed(), QList<int>{1});
    EXPECT_EQ(f->text(QStringLiteral("edtBarcode")), QString());

    // "Cod. Ref." goes to the bar code and searches.
    f->type(QStringLiteral("edtCodRef"), QStringLiteral("7891000200209"));
    f->key(QStringLiteral("edtCodRef"), Qt::Key_Return);
    EXPECT_EQ(listed(), QList<int>{2});

    // No company 9 is expected to exist. The refusal must also empty the name, so that the old
    // company's name does not stand beside the wrong id.
    f->type(QStringLiteral("edtIdCompany"), QStringLiteral("9"));
    f->key(QStringLiteral("edtIdCompany"), Qt::Key_Return);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O campo Empresa é inválido")});
    EXPECT_EQ(f->text(QStringLiteral("edtCompanyName")), QString());
}

TEST_F(PriceTableForm, panelsFollowTheRightAndTheScaleParameter)
{
    // The right and the parameter are both stored before open(), because the panels are checked
    // straight after it with nothing else done on the screen.
    exec(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC, USO_STATUS) VALUES (1, 1, 'frmProduct', 'A')"));
    putParameter(QStringLiteral("FILEBALANCE"), QStringLiteral("1"));
    open();
    EXPECT_TRUE(window()->pnUpdatePrice->isVisible());
    EXPECT_TRUE(window()->pnBalance->isVisible());
}

TEST_F(PriceTableForm, ticksAskTheLabelCountStampTheProductAndMarkAllInverts)
{
    open();
    f->tick(QStringLiteral("ckStock"), false);
    f->choose(QStringLiteral("cbOrder"), QStringLiteral("Código"));
    search();
    tick(1);
    // A ticked row holds "X" in the column X. A cleared one may hold nothing or a blank, which is
    // why the checks for no tick trim the value first.
    EXPECT_EQ(cell(1, "X"), QStringLiteral("X"));
    EXPECT_EQ(f->modals().shownCount(), 0) << "no count asked without Etiqueta / Conferência";
    tick(1);
    EXPECT_EQ(cell(1, "X").trimmed(), QString());

    f->tick(QStringLiteral("ckTicket"), true);
    tick(2, "3");
    EXPECT_EQ(cell(2, "ETIQUETA"), QStringLiteral("3"));
    // Read from the table, not from the list: the tick with a count writes the product at once,
    // with no save step. The cancelled count further down must leave product 4 without this mark.
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_CHECKLIST FROM PRODUCT WHERE PRD_ID = 2")).toString(), QStringLiteral("S"));
    tick(4, "");
    EXPECT_EQ(cell(4, "X"), QStringLiteral("X"));
    EXPECT_EQ(cell(4, "ETIQUETA"), QString()) << "cancelled: no count";
    EXPECT_NE(value(QStringLiteral("SELECT PRD_CHECKLIST FROM PRODUCT WHERE PRD_ID = 4")).toString(), QStringLiteral("S"));
    // A row losing its tick loses its count.
    tick(2);
    EXPECT_EQ(cell(2, "ETIQUETA"), QString());
    tick(2, "2");

    // Clearing "Marcar Todos" switches each row: the ticked ones lose it.
    f->tick(QStringLiteral("ckTicket"), false);
    go(5);
    // Products 2 and 4 are already ticked at this point. Ticking the box must leave them ticked
    // and add the rest; only clearing it switches each row to its opposite.
    f->tick(QStringLiteral("ckMarkAll"), true);
    EXPECT_EQ(window()->ckMarkAll->text(), QStringLiteral("Desmarcar Todos"));
    for (int id : listed())
        EXPECT_EQ(cell(id, "X"), QStringLiteral("X")) << id;
    f->tick(QStringLiteral("ckMarkAll"), false);
    EXPECT_EQ(window()->ckMarkAll->text(), QStringLiteral("Marcar Todos"));
    for (int id : listed())
        EXPECT_EQ(cell(id, "X").trimmed(), QString()) << id;
    // All ticked, one row cleared by hand, then "Marcar Todos" cleared: only that row stays ticked.
    f->tick(QStringLiteral("ckMarkAll"), true);
    tick(5);
    f->tick(QStringLiteral("ckMarkAll"), false);
    // tick(5) left the cursor on product 5, and going through all rows to switch them must bring
    // it back. This has to be read before listed(), which moves to the first row.
    EXPECT_EQ(list().FieldByName(QStringLiteral("PRD_ID"))->asInteger(), 5) << "the cursor stays";
    QStringList ticks;
    for (int id : listed())
        ticks << cell(id, "X").trimmed();
    // With the list ordered by code, the fifth place is product 5: it was the one row without a
    // tick, so the switch gave it one while the other six lost theirs.
    EXPECT_EQ(ticks, (QStringList{"", "", "", "", "X", "", ""}));

    // A new search drops every tick and clears "Marcar Todos".
    f->tick(QStringLiteral("ckMarkAll"), true);
    search();
    EXPECT_FALSE(window()->ckMarkAll->isChecked());
    EXPECT_EQ(cell(1, "X").trimmed(), QString());

    // Locate by bar code, the beginning of it is enough.
    f->modals().then([](QWidget* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        ASSERT_TRUE(input);
        input->setTextValue(QStringLiteral("78910002"));
        input->accept();
    });
    window()->actLocateBarcode->trigger();
    EXPECT_EQ(list().FieldByName(QStringLiteral("PRD_ID"))->asInteger(), 2);
}

TEST_F(PriceTableForm, thePriceTableListsEachLabelRowAndWantsTicks)
{
    open();
    search();
    ASSERT_TRUE(f->press(QStringLiteral("btnTabela")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Não há registro(s) marcado(s)!!!")});
    // Emptied so that the check for no boxes at the end of the test sees only what printing brings
    // up.
    f->boxes().clear();

    f->tick(QStringLiteral("ckTicket"), true);
    tick(1, "2");
    tick(2, "1");
    ASSERT_TRUE(f->press(QStringLiteral("btnTabela")));
    // The two dialogs counted are the label counts asked by the ticks above. A preview would have
    // made it three.
    EXPECT_EQ(f->modals().shownCount(), 2) << "nothing printed while Etiqueta / Conferência is ticked";
    // Only the option is cleared. The counts 2 and 1 stay on their rows and decide how often each
    // product is printed below.
    f->tick(QStringLiteral("ckTicket"), false);
    const PdfText pdf = previewed([&] { f->press(QStringLiteral("btnTabela")); });
    const QString all = pdf.allLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("Tabela de Preço(s)"), QStringLiteral("Código"), QStringLiteral("ARROZ TIPO 1 5KG"),
                             QStringLiteral("ARROZ TIPO 1 5KG"), QStringLiteral("FEIJAO CARIOCA 1KG")}))
        << qPrintable(all);
    // Rice was ticked with a count of 2, so it takes two lines of the table, and beans with a
    // count of 1 takes one.
    EXPECT_EQ(all.count(QStringLiteral("ARROZ TIPO 1 5KG")), 2) << qPrintable(all);
    EXPECT_TRUE(f->boxes().isEmpty()) << qPrintable(f->boxes().texts().join(QLatin1Char('\n')));
}

TEST_F(PriceTableForm, labelsGoToTheLabelPrinterInTheBackgroundAndCanBeCancelled)
{
    storeLabelSettings(1, int(ShelfLayout::Three), QStringLiteral("capture:tabela"));
    // The captured output is kept outside the window and the fixture, so it is emptied before
    // anything prints.
    PrinterCapture::clear();
    open();
    f->tick(QStringLiteral("ckTicket"), true);
    search();
    tick(1, "2");
    tick(2, "2");
    printLabels();
    LabelPrintTask* task = window()->printTask();
    ASSERT_TRUE(task);
    // The window goes on while the labels print; nothing else starts meanwhile.
    EXPECT_FALSE(window()->btnEtiqueta->isEnabled());
    EXPECT_TRUE(window()->btnCancelPrint->isVisible());
    // The wait keeps handling events, which lets the window finish the task and drop it. A null
    // printTask() is the sign that the print is over, whether it succeeded, failed or was
    // cancelled.
    QTRY_VERIFY_WITH_TIMEOUT(window()->printTask() == nullptr, 15000);
    EXPECT_TRUE(f->boxes().isEmpty()) << qPrintable(f->boxes().texts().join(QLatin1Char('\n')));
    EXPECT_TRUE(window()->btnEtiqueta->isEnabled());
    // Four labels, three across: two prints, the second repeating its last label.
    const QByteArray sent = PrinterCapture::take(QStringLiteral("tabela"));
    // The first print carries rice, rice, beans. The second has one beans label left and repeats
    // it twice to fill the row, so rice appears 2 times and beans 1 + 3 = 4.
    EXPECT_EQ(sent.count("789100010010"), 2); // PPLA takes the EAN-13 without its check digit
    EXPECT_EQ(sent.count("789100020020"), 4);
    // Layout "003" searches again: the ticks are gone.
    EXPECT_EQ(cell(1, "X").trimmed(), QString());

    // Cancelled during the pause of the first of several prints.
    exec(QStringLiteral("UPDATE TICKETARGOX SET TTA_COLPRINT = :L"), {{QStringLiteral("L"), int(ShelfLayout::Adhesive)}});
    // The search after the first print took the ticks away, so Space ticks rice again and asks for
    // a count; on a row still ticked it would have cleared it.
    tick(1, "5");
    printLabels();
    ASSERT_TRUE(window()->printTask());
    // Waits for the first write so that the cancel falls inside a print already running and not
    // before it has begun.
    QTRY_VERIFY_WITH_TIMEOUT(PrinterCapture::writeCount(QStringLiteral("tabela")) >= 1, 5000);
    ASSERT_TRUE(f->press(QStringLiteral("btnCancelPrint")));
    QTRY_VERIFY_WITH_TIMEOUT(window()->printTask() == nullptr, 3000);
    // Five labels were asked for, so fewer than five writes shows that the rest were given up.
    EXPECT_LT(PrinterCapture::writeCount(QStringLiteral("tabela")), 5);
    EXPECT_TRUE(status(1).startsWith(QStringLiteral("Impressão cancelada"))) << qPrintable(status(1));
}

TEST_F(PriceTableForm, aLabelWithoutDesignOrAPortThatIsNoPrinterIsSaidAndNothingPrints)
{
    const struct {
        int model;
        ShelfLayout layout;
        const char* port;
        const char* message;
    } cases[] = {
        {3, ShelfLayout::Three, "capture:tabela", "A etiqueta 003 não tem desenho para a impressora"},
        {1, ShelfLayout::Three, "\\\\127.0.0.1\\ARGOX", ""},
        {1, ShelfLayout::Three, "127.0.0.1:1", ""},
    };
    // Each pass has its own settings row, window and boxes. The window is closed at the end of the
    // pass, before the settings are deleted and stored again for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        exec(QStringLiteral("DELETE FROM TICKETARGOX"));
        storeLabelSettings(c.model, int(c.layout), QString::fromLatin1(c.port));
        PrinterCapture::clear();
        open();
        f->tick(QStringLiteral("ckTicket"), true);
        search();
        tick(1, "1");
        printLabels();
        // A port may be refused only once the background print tries it, so the box is counted
        // after the task has gone.
        QTRY_VERIFY_WITH_TIMEOUT(window()->printTask() == nullptr, 5000);
        ASSERT_EQ(f->boxes().count(), 1);
        EXPECT_TRUE(f->boxes().last().text.startsWith(QString::fromUtf8(c.message))) << qPrintable(f->boxes().last().text);
        EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("tabela")).isEmpty());
        f.reset();
    }
}

TEST_F(PriceTableForm, withoutALabelPrinterTheSheetLayoutOfTheParameterPrints)
{
    // Model 0 with no port stands for a shop without a label printer. The choice of sheet then
    // comes from PRINTTIKETOLD, which is stored before the window opens.
    storeLabelSettings(0, 0, QString());
    putParameter(QStringLiteral("PRINTTIKETOLD"), QStringLiteral("2"));
    open();
    f->tick(QStringLiteral("ckTicket"), true);
    search();
    tick(1, "1");
    // printLabels() is not used here because the same button press goes on to the preview, which
    // previewed() has to catch. The settings dialog comes up first, so its answer is queued first.
    f->modals().then([this](QWidget* d) { f->within(d, [this] { f->press(QStringLiteral("btnImprimir")); }); });
    const PdfText pdf = previewed([&] { f->press(QStringLiteral("btnEtiqueta")); });
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("7891000100103 ARROZ TIPO 1 5KG"), QStringLiteral("25,90")}))
        << qPrintable(pdf.allLines().join(QLatin1Char('\n')));
}

TEST_F(PriceTableForm, theExportWritesEveryListedProductAfterItsQuestion)
{
    open();
    search();
    tick(1);
    window()->actExport->trigger();
    // The first box is the question and the second carries the path of the written file as its
    // whole text, which is what gets opened below.
    ASSERT_EQ(f->boxes().count(), 2) << qPrintable(f->boxes().texts().join(QLatin1Char('\n')));
    const QString file = f->boxes().last().text;
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << qPrintable(file);
    // The file is read back with the order file reader, so the export must keep to the format
    // which that reader accepts. Both rice and beans are in it although only rice is ticked.
    const OrderFile read = ParseOrderFile(out.readAll());
    ASSERT_TRUE(read.ok()) << qPrintable(read.error + read.problems.join(QLatin1Char('\n')));
    EXPECT_EQ(read.records.size(), 2u) << "ticked or not";
    EXPECT_EQ(cell(1, "X"), QStringLiteral("X")) << "ticks kept";
}

TEST_F(PriceTableForm, theScaleFileNeedsPesadoAndATickAndIsWrittenForTheCompany)
{
    putParameter(QStringLiteral("FILEBALANCE"), QStringLiteral("1"));
    const QString folder = TestEnv::newDir(QStringLiteral("pricetable-scale"));
    exec(QStringLiteral("INSERT INTO COMPANYXBALANCE (CBL_ID, CBL_TYPE, CBL_PATHEXPORT, CBL_NAMEFILEXPORT, COP_ID) VALUES (1, 2, :P, 'ITENS.TXT', 1)"),
         {{QStringLiteral("P"), folder}});
    open();
    // Product 3 has no stock row and would be missing from the list that the later ticks need.
    f->tick(QStringLiteral("ckStock"), false);
    search();
    tick(1);
    ASSERT_TRUE(f->press(QStringLiteral("btnBalance")));
    EXPECT_TRUE(f->boxes().isEmpty()) << "without Pesado nothing happens";
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/ITENS.TXT")));

    exec(QStringLiteral("UPDATE PRODUCT SET PRD_PESADO = 'S' WHERE PRD_ID IN (1, 3)"));
    f->tick(QStringLiteral("ckPesado"), true);
    // Searching again applies the Pesado filter and also drops the earlier tick on rice, which
    // makes the next press the case with nothing ticked.
    search();
    ASSERT_TRUE(f->press(QStringLiteral("btnBalance")));
    EXPECT_TRUE(f->boxes().isEmpty()) << "nothing ticked";
    tick(1);
    tick(3);
    ASSERT_TRUE(f->press(QStringLiteral("btnBalance")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Arquivo gerado no diretório [%1] com sucesso!").arg(folder)});
    QFile file(folder + QStringLiteral("/ITENS.TXT"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two products give two lines, each ended by a line feed, so the split leaves a third, empty
    // piece after the last one.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("011789100")) << lines[0].constData();
    EXPECT_EQ(lines[0].size(), 147) << "146 and the CR";
}

} // namespace

namespace {

// The bulk change through its dialog, by a supervisor holding the product right.
class BulkChangeForm : public PriceTableForm
{
protected:
    void SetUp() override
    {
        // The base stores the data, then the right goes in before open(), since the bulk change
        // panel is shown only to a user who holds it. Tests of this class start with the window
        // open and the two products in stock, rice and beans, listed.
        PriceTableForm::SetUp();
        exec(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC, USO_STATUS) VALUES (1, 1, 'frmProduct', 'A')"));
        open();
        search();
    }
    // "At&ualiza Preço / Desconto" with the dialog worked by `steps` (then "&Gravar").
    void change(const std::function<void()>& steps)
    {
        // The steps are copied into the queued answer and run while the dialog is up, so anything
        // a test wants to read from the dialog must be read inside them.
        f->modals().then([this, steps](QWidget* d) {
            f->within(d, [this, steps, d] {
                steps();
                f->press(QStringLiteral("btnGravar"));
                // A refused save leaves the dialog open. It has to be closed here, or the button
                // press below that opened it would not return.
                if (d->isVisible())
                    ModalDriver::dismiss(d);
            });
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnUpdatePrice")));
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    QString price(int id)
    {
        // Joining with an empty text makes the database return the price as text with its two
        // decimals, so it can be compared with "12.00" without rounding.
        return value(QStringLiteral("SELECT PRD_PRICESALE || '' FROM PRODUCT WHERE PRD_ID = :P"), {{QStringLiteral("P"), id}}).toString();
    }
    QString stored(int id)
    {
        // One text holds sale price, prior price, discount kind, discount and figure, in that
        // order. The COALESCE calls matter because one null would turn the whole joined text into
        // null.
        return value(QStringLiteral("SELECT PRD_PRICESALE || ' ' || COALESCE(PRD_PRICEPRIOR, 0) || ' ' || COALESCE(PRD_TYPEDISCOUNT, '') || ' ' || "
                                    "COALESCE(PRD_VALUEDISCOUNT, 0) || ' ' || FGA_ID FROM PRODUCT WHERE PRD_ID = :P"),
                     {{QStringLiteral("P"), id}})
            .toString();
    }
};

TEST_F(BulkChangeForm, theDialogChecksInOrderAndKeepsTheFocusOnTheFieldAtFault)
{
    tick(1);
    tick(2);
    const struct {
        const char* offer;
        const char* figure;
        const char* ncm;
        const char* message;
        const char* focus;
    } cases[] = {
        {"5", "99", "1234567", "A Validade da Oferta deve ser preenchido!", "dtValidade"},
        {"", "99", "1234567", "O campo Figura é inválido", "edtIdFigure"},
        {"", "2", "1234567", "Numero do NCM fora do Padão", "edtNcm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        f->boxes().clear();
        QString focused;
        bool open = false;
        change([&] {
            EXPECT_EQ(f->text(QStringLiteral("lblCount")), QStringLiteral("2 - Produto(s) a ser atualizado o(s) preço(s)"));
            f->type(QStringLiteral("rxVlrOferta"), QString::fromLatin1(c.offer));
            f->type(QStringLiteral("edtIdFigure"), QString::fromLatin1(c.figure));
            f->type(QStringLiteral("edtNcm"), QString::fromLatin1(c.ncm));
            // Pressed inside the steps so that focus and visibility can be read before change()
            // closes the dialog. change() then presses it again and may bring the same message
            // twice, hence only the first box is compared.
            f->press(QStringLiteral("btnGravar"));
            focused = f->focused();
            open = f->form()->isVisible();
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(focused, QString::fromLatin1(c.focus));
        ASSERT_FALSE(f->boxes().isEmpty());
        EXPECT_EQ(f->boxes().texts().first(), QString::fromUtf8(c.message));
    }
    // Cancelled: nothing changed, the ticks stay.
    EXPECT_EQ(stored(1), QStringLiteral("25.90 0.00 P 10.00 1"));
    EXPECT_EQ(cell(1, "X"), QStringLiteral("X"));

    // The kind names the price's label; Enter on the figure shows its description.
    tick(2);
    QString label;
    QString description;
    change([&] {
        f->choose(QStringLiteral("rgTpAlteracao"), QStringLiteral("Subtrai em valor"));
        label = f->text(QStringLiteral("lblPrice"));
        f->type(QStringLiteral("edtIdFigure"), QStringLiteral("2"));
        f->key(QStringLiteral("edtIdFigure"), Qt::Key_Return);
        description = f->text(QStringLiteral("edtFigureDesc"));
        f->type(QStringLiteral("edtNcm"), QStringLiteral("12345678"));
    });
    EXPECT_EQ(label, QStringLiteral("Subtrai em Valor"));
    EXPECT_FALSE(description.isEmpty());
    // Only the figure and the NCM: the price stays and becomes the prior price too.
    EXPECT_EQ(stored(1), QStringLiteral("25.90 25.90 P 10.00 2"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_NCM FROM PRODUCT WHERE PRD_ID = 1")).toString(), QStringLiteral("12345678"));
    EXPECT_EQ(f->text(QStringLiteral("edtCodProduct")), QStringLiteral("1")) << "one ticked product: the list shows it alone";
    EXPECT_EQ(listed(), QList<int>{1});
}

TEST_F(BulkChangeForm, eachKindChangesTheTickedPricesAndANegativeOneChangesNothing)
{
    const struct {
        const char* kind;
        const char* value;
        const char* rice;  // from 25.90
        // The percentages are taken from the starting prices: 25.90 plus 10% is 25.90 + 2.59 =
        // 28.49, and 8.50 less 10% is 8.50 - 0.85 = 7.65. Amounts are typed with a decimal comma,
        // while the database gives them back with a point.
        const char* beans; // from 8.50
    } cases[] = {
        {"Acrescenta em Porcentagem", "10", "28.49", "9.35"},
        {"Subtrai em Porcentagem", "10", "23.31", "7.65"},
        {"Acrescenta em Valor ", "1,50", "27.40", "10.00"},
        {"Subtrai em valor", "0,50", "25.40", "8.00"},
        {"Valor Fixo ", "12", "12.00", "12.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Prices are put back on every pass; otherwise each kind would start from the result of
        // the one before.
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 25.90 WHERE PRD_ID = 1"));
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 8.50 WHERE PRD_ID = 2"));
        f->type(QStringLiteral("edtCodProduct"), QString());
        search();
        tick(1);
        tick(2);
        f->boxes().clear();
        change([&] {
            f->choose(QStringLiteral("rgTpAlteracao"), QString::fromLatin1(c.kind));
            f->type(QStringLiteral("rcVlrProduto"), QString::fromLatin1(c.value));
        });
        ASSERT_EQ(f->boxes().count(), 2) << qPrintable(f->boxes().texts().join(QLatin1Char('\n')));
        EXPECT_TRUE(f->boxes().texts()[0].startsWith(QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Valor de Venda \r")));
        EXPECT_EQ(price(1), QString::fromLatin1(c.rice));
        EXPECT_EQ(price(2), QString::fromLatin1(c.beans));
        EXPECT_EQ(f->text(QStringLiteral("edtCodProduct")), QString()) << "several ticked: no code filter";
        // The list has been searched again after the change, so the next pass must tick its
        // products anew.
        EXPECT_EQ(cell(1, "X").trimmed(), QString());
    }

    // The discount with its kind, after its notice.
    tick(1);
    f->boxes().clear();
    change([&] {
        f->choose(QStringLiteral("rgDesconto"), QStringLiteral("Fixo"));
        f->type(QStringLiteral("rcVlrDesconto"), QStringLiteral("5"));
    });
    EXPECT_EQ(f->boxes().texts().first(), QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Desconto Fixo [ 5,00 ]"));
    // Both prices are 12.00 from the last pass, the fixed value. The discount goes from kind P at
    // 10.00 to F at 5.00, and the figure is still 1.
    EXPECT_EQ(stored(1), QStringLiteral("12.00 12.00 F 5.00 1"));

    // Rice at 12 less 20 would be negative: refused naming it, beans unchanged too.
    f->type(QStringLiteral("edtCodProduct"), QString());
    search();
    tick(1);
    tick(2);
    f->boxes().clear();
    change([&] {
        f->choose(QStringLiteral("rgTpAlteracao"), QStringLiteral("Subtrai em valor"));
        f->type(QStringLiteral("rcVlrProduto"), QStringLiteral("20"));
    });
    ASSERT_EQ(f->boxes().count(), 3);
    EXPECT_TRUE(f->boxes().last().text.contains(QStringLiteral("1 - ARROZ TIPO 1 5KG"))) << qPrintable(f->boxes().last().text);
    EXPECT_EQ(stored(1), QStringLiteral("12.00 12.00 F 5.00 1"));
    // 12 less 20 is -8 for both products, and neither may be saved: the change goes through for
    // all ticked products or for none.
    EXPECT_EQ(price(2), QStringLiteral("12.00"));

    // No to the question: nothing changes, the ticks go with the search.
    tick(2);
    // The answer is set before the dialog runs, since the question comes up during the save inside
    // change().
    f->boxes().answer(mrNo);
    change([&] { f->type(QStringLiteral("rcVlrProduto"), QStringLiteral("99")); });
    EXPECT_EQ(price(2), QStringLiteral("12.00"));
    EXPECT_EQ(cell(2, "X").trimmed(), QString());
}

} // namespace
