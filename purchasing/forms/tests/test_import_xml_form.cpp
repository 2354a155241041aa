// The supplier NF-e import driven as a clerk drives it from the purchase invoice
// window: every form of supplier file imported into an invoice that posts; the
// products not found marked and registered at once; the window's refusals; its
// lists sorted, copied, searched and printed; and hostile files answered with their
// message, with no file but the chosen one opened and no address called.

#include "purchasing/forms/tests/InvoiceWindowFixture.h"
#include "purchasing/tests/XmlImportFixture.h"

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/sql/SqlConnections.h"
#include "core/system/gui/FormHelpers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "purchasing/XmlPurchaseImport.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "purchasing/forms/TFrmImportXml.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"
#include "registrations/forms/TFrmProduct.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QTcpServer>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <functional>

using namespace purchasetest;

namespace {

// Drives the import window through its controls and checks what reaches the message boxes, the
// invoice window and the database. A test writes an XmlDocument to disk with writeFile, then
// inImport opens the window and runs the test's steps while it is modal. A modal window blocks the
// press that opens it, so the answer to a dialog has to be queued with f->modals().then before
// that press. Within the window the order is load, key the operation type, validate, import;
// posting happens afterwards in the invoice window. Message boxes pile up in f->boxes(), so tests
// clear them before comparing a whole list.
const XmlItem kRiceItem{.reference = QStringLiteral("ARZ-01"), .ean = QStringLiteral("7891000100103"), .quantity = "10",
                        .unit = "5.00"};
// With the rice item this gives a document of two products that validate without being registered
// first: 10 x 5.00 = 50.00 and 4 x 6.50 = 26.00.
const XmlItem kBeansItem{.reference = QStringLiteral("FJ-02"), .ean = QStringLiteral("7891000200209"), .quantity = "4",
                         .unit = "6.50"};

// Binds the :ID placeholder of the queries below.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// The names of the files opened under the folders watched, as the kernel reports them.
class OpenedFiles final
{
public:
    // The descriptor is non-blocking so that take() can drain the queue and return, instead of
    // waiting for an event that may not come. Events are recorded from construction on, so files
    // must be written and closed before the object is made.
    explicit OpenedFiles(const QStringList& folders) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        // A watch on a folder reports the files directly in it, not those of its subfolders, so
        // each folder of interest has to be listed.
        for (const QString& folder : folders)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenedFiles() { ::close(m_fd); }
    // Empties the queue of events gathered so far and returns the names in the order first seen,
    // without their folder. A second call reports just what happened since the first.
    QStringList take()
    {
        QStringList names;
        // The kernel writes inotify_event records straight into this buffer, so it needs their
        // alignment. It must also have room for one whole record with the longest file name, or
        // read fails; 4096 bytes hold many.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read return -1, which is the normal way out of
            // the loop.
            if (n <= 0)
                break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // An event on the watched folder itself, such as a dialog listing it, carries no
                // name (len is 0) and is skipped below. Names are counted once however often the
                // file is opened or read.
                const QString name = e->len > 0 ? QFile::decodeName(e->name) : QString();
                if (!name.isEmpty() && !names.contains(name))
                    names << name;
                // Records vary in size: len counts the name with its null padding, so header plus
                // len lands exactly on the next record.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Helpers shared by the tests. They nest: importAndPost calls inImport, whose steps call
// loadAndKey, which queues answerFile. Each queues its modal step before the press that needs it.
class ImportXmlForm : public InvoiceWindowFixture<XmlImportFixture>
{
protected:
    // The next modal window is the file dialog: `file` chosen in it.
    void answerFile(const QString& file)
    {
        // The step runs after this function has returned, so `file` is captured by value. If
        // another window turns up, it is dismissed as well as reported, since a modal window left
        // open would block the test.
        f->modals().then([file](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d) {
                ADD_FAILURE() << "expected the file dialog, got " << modal->windowTitle().toStdString();
                ModalDriver::dismiss(modal);
                return;
            }
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Selecione a NFE"));
            d->selectFile(file);
            // QFileDialog narrows accept() to protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog*>(d)->accept();
        });
    }
    // "&Importar XML" with `steps` run inside the import window, which they leave
    // open or closed; a window left open is closed as its close icon would.
    void inImport(const std::function<void(QWidget* dialog)>& steps)
    {
        // The steps run inside the press of btnNfe below, before inImport returns, so the callers'
        // lambdas may capture their locals by reference.
        f->modals().then([this, steps](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("XML"));
            f->within(dialog, [&] { steps(dialog); });
            // A successful import closes the window by itself; dismissing is for steps that end
            // with it still open. Without it the press below would not return.
            if (dialog->isVisible())
                ModalDriver::dismiss(dialog);
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
        // A step still queued means that a dialog expected by the test did not open. Left there,
        // it would answer some later, unrelated window.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }
    // Inside the window: the file loaded and the operation type keyed.
    void loadAndKey(const QString& file, const QString& type = QStringLiteral("1"))
    {
        // Must come before the press, which blocks in the file dialog. Return then confirms the
        // type keyed; the default 1 is the one shown as COMPRA PARA REVENDA, a type accepted for
        // an entry.
        answerFile(file);
        f->press(QStringLiteral("btnPathFile"));
        f->type(QStringLiteral("edtCodTypeOperation"), type);
        f->key(QStringLiteral("edtCodTypeOperation"), Qt::Key_Return);
    }
    // The file imported and the invoice saved with cash payment; its key (0 when not saved).
    int importAndPost(const QString& file)
    {
        // Validation has to pass before btnImport is enabled. The check is an EXPECT, so the flow
        // goes on after a failure and the boxes shown are put in the report.
        inImport([&](QWidget*) {
            loadAndKey(file);
            f->press(QStringLiteral("btnValidador"));
            EXPECT_TRUE(f->isEnabled(QStringLiteral("btnImport"))) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
            f->press(QStringLiteral("btnImport"));
        });
        // The import leaves the invoice in edit mode when it succeeds. If it was refused there is
        // nothing to post, and 0 is returned.
        if (!window()->module().Editing())
            return 0;
        f->type(QStringLiteral("dbePaymentId"), QString::number(kCash));
        f->key(QStringLiteral("dbePaymentId"), Qt::Key_Return);
        // Still editing after the press means that the post was refused, which also gives 0. The
        // callers take a key above 0 as proof of saving.
        if (!f->press(QStringLiteral("btnPost")) || window()->module().Editing())
            return 0;
        return f->text(QStringLiteral("edtCodigo")).toInt();
    }
    // The cast is unchecked: pass it just the dialog handed to the steps of inImport, which is the
    // import window.
    XmlPurchaseImport& importOf(QWidget* dialog) const { return static_cast<TFrmImportXml*>(dialog)->import(); }
};

// Runs one table of cases through import and post, each changing one trait of the supplier's file,
// then reads the invoice, its first item and the stored XML back from the database.
TEST_F(ImportXmlForm, everyFormOfSupplierFileImportsIntoAnInvoiceThatPosts)
{
    // Kept as text because the CST is compared with its leading zeros: 041 is the origin digit 0
    // followed by the code 41.
    struct Expected {
        const char* quantity;
        const char* unit;
        const char* cst;
    };
    struct Case {
        const char* name;
        // Fills in a document that already has its number; a case sets the items and whatever
        // trait it is about.
        std::function<void(XmlDocument&)> make;
        Expected first;        // the invoice's first item
        bool addsUp = true;    // the invoice's total is the document's
    };
    // Declared outside the table because the layout 3.10 case captures it by reference and is
    // called later, in the loop.
    SupplierFileOptions v310;
    v310.layout = SupplierFileOptions::V310;
    const Case cases[] = {
        {"a CSOSN item", [](XmlDocument& d) { d.items = {kRiceItem}; d.items[0].icms = XmlItem::Csosn102; },
         {"10", "5", "090"}},
        {"a CST 41 item", [](XmlDocument& d) { d.items = {kBeansItem}; d.items[0].icms = XmlItem::Cst41; }, {"4", "6.5", "041"}},
        // vProd 0 beside a unit value: quantity x unit value, which the document's
        // own total lacks.
        {"vProd 0",
         [](XmlDocument& d) {
             // Quantity and unit value stay at 10 and 5.00, so the item is expected at 5 a unit,
             // worth 50.00, though its own total says 0. The document's total leaves that amount
             // out, hence addsUp is false here.
             d.items = {kRiceItem};
             d.items[0].total = "0";
             d.items[0].icms = XmlItem::Cst41;
         },
         {"10", "5", "041"}, false},
        {"a free item", [](XmlDocument& d) { d.items = {kRiceItem, kBeansItem}; d.items[1].unit = "0"; }, {"10", "5", "000"}},
        // 2 boxes of 12.5 kg of a weighed product taxed by the kilogram.
        {"a weighed KG item",
         [](XmlDocument& d) {
             // The value is 2 x 100.00 = 200.00 and the taxed quantity is 25 kg, so the invoice
             // gets 25 at 200 / 25 = 8.
             d.items = {{.reference = QStringLiteral("QJ-08"), .quantity = "2", .unit = "100.00", .taxUnit = "KG",
                         .taxQuantity = "25"}};
         },
         {"25", "8", "000"}},
        // 2 packages of 12 worth 48.00.
        {"a package multiplier",
         [](XmlDocument& d) { d.items = {{.reference = QStringLiteral("AG-12"), .quantity = "2", .unit = "24.00"}}; },
         {"24", "2", "000"}},
        {"no volumes", [](XmlDocument& d) { d.items = {kRiceItem}; d.volumes = false; }, {"10", "5", "000"}},
        {"no duplicates", [](XmlDocument& d) { d.items = {kRiceItem}; d.duplicates = false; }, {"10", "5", "000"}},
        {"SEM GTIN", [](XmlDocument& d) { d.items = {kRiceItem}; d.items[0].ean = QStringLiteral("SEM GTIN"); },
         {"10", "5", "000"}},
        {"a reference stored in lower case",
         [](XmlDocument& d) { d.items = {{.reference = QStringLiteral("SB-10"), .quantity = "3", .unit = "8.00"}}; },
         {"3", "8", "000"}},
        {"layout 3.10", [&v310](XmlDocument& d) { d.items = {kRiceItem, kBeansItem}; d.file = v310; }, {"10", "5", "000"}},
        {"a prefixed namespace", [](XmlDocument& d) { d.items = {kRiceItem}; d.file.prefixed = true; }, {"10", "5", "000"}},
        {"ISO-8859-1",
         [](XmlDocument& d) {
             // The accented letters make the encoding matter: each is one byte in ISO-8859-1 and
             // two in UTF-8, so reading the file in the wrong encoding would spoil them.
             d.items = {kRiceItem};
             d.items[0].description = QStringLiteral("ARROZ AGULHINHA TIPO 1 - CAMINHÃO");
             d.additionalInfo = QStringLiteral("ENTREGA NO DEPÓSITO");
             d.file.latin1 = true;
         },
         {"10", "5", "000"}},
    };
    // Case n gets number 6000 + n. The query after the loop relies on this: the free item is the
    // fourth case, hence 6004, so a case inserted before it means changing that number too.
    int number = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        // A fresh number for each case keeps the documents distinct; an NF-e that was already
        // posted would be refused.
        doc.number = ++number;
        c.make(doc);
        const QString file = writeFile(doc, QStringLiteral("%1.xml").arg(number));
        f->boxes().clear();
        const int id = importAndPost(file);
        // An ASSERT ends the whole test, not just this case, since nothing below can be read
        // without a saved invoice. The trace names the case that failed.
        ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        const DbResult invoice = db.query(QStringLiteral("SELECT DVB_VALUETOTGERAL, DVB_NUMBER, DVB_KEYACCESS, DVB_THIRD, SUP_ID "
                                                         "FROM DRIVEBUY WHERE DVB_ID = :ID"),
                                          byId(id));
        // Built from the same document as the file, so the expected total and access key follow
        // the case instead of being written out by hand.
        const NfeDocument sent = SupplierDocument(doc);
        if (c.addsUp) {
            EXPECT_EQ(money(invoice.value(0, 0)), sent.total.ICMSTot.vNF);
        }
        EXPECT_EQ(invoice.value(0, 1).toInt(), number);
        EXPECT_EQ(invoice.value(0, 2).toString(), sent.accessKey().digits());
        EXPECT_EQ(invoice.value(0, 3).toString(), QStringLiteral("T"));
        EXPECT_EQ(invoice.value(0, 4).toInt(), kPaulista);
        // Ordered by key so that row 0 is the item to compare with `first`.
        const DbResult item = db.query(QStringLiteral("SELECT IDB_QUANTIDY, IDB_VALUEUNIT, IDB_CST FROM ITEMDRIVEBUY "
                                                      "WHERE DVB_ID = :ID ORDER BY IDB_ID"),
                                       byId(id));
        // Checked with ASSERT before row 0 is read. It also shows that no item of a document with
        // two was dropped.
        ASSERT_EQ(item.rowCount(), doc.items.size());
        EXPECT_EQ(money(item.value(0, 0)), money(c.first.quantity));
        EXPECT_EQ(money(item.value(0, 1)), money(c.first.unit));
        EXPECT_EQ(item.value(0, 2).toString(), QString::fromLatin1(c.first.cst));
        const DbResult xml = db.query(QStringLiteral("SELECT DVB_STATUS, DVB_XML FROM DRIVEBUYXML WHERE DVB_ID = :ID"), byId(id));
        ASSERT_EQ(xml.rowCount(), 1);
        EXPECT_EQ(xml.value(0, 0).toString(), QStringLiteral("T"));
        // The bytes are compared, not the text, so the ISO-8859-1 file must be stored in its own
        // encoding and not converted.
        EXPECT_EQ(xml.value(0, 1).toByteArray(), SupplierFile(doc));
        // Posted, the file goes with the imported ones.
        EXPECT_FALSE(QFile::exists(file));
    }
    // The free item: on the invoice at 0, with no price row telling its product it
    // now costs nothing, and the summary says so.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT PRP INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRP.DVB_ID "
                                   "WHERE DVB.DVB_NUMBER = 6004 AND PRP.PRD_ID = :P"),
                    {{QStringLiteral("P"), kBeans}}),
              0);
}

// Beans at unit value 0 beside rice at its normal price: the summary has to name FJ-02 alone, and
// the item without value must not stop the import.
TEST_F(ImportXmlForm, aFreeItemIsNamedInTheImportsSummary)
{
    XmlDocument doc;
    doc.items = {kRiceItem, kBeansItem};
    doc.items[1].unit = "0";
    const QString file = writeFile(doc);
    inImport([&](QWidget*) {
        loadAndKey(file);
        f->press(QStringLiteral("btnValidador"));
        f->press(QStringLiteral("btnImport"));
    });
    // The whole list is compared, so a further message from validation or import would fail the
    // test.
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Item(ns) sem valor importado(s) com valor 0, sem atualizar o custo do produto: "
                                         "FJ-02 - ITEM FJ-02")});
    // The import stops short of saving: the invoice stays in edit mode, ready for more items, and
    // the path is kept with it. The file is moved when the invoice is posted, not here.
    EXPECT_TRUE(window()->module().Editing());
    EXPECT_EQ(f->focused(), QStringLiteral("btnInserirItem"));
    EXPECT_EQ(window()->entry().ImportedXmlPath, file);
}

// Two windows deep: the quick registration opens over the import window, so its answer is queued
// from inside the steps of the first.
TEST_F(ImportXmlForm, theProductsNotFoundAreMarkedAndRegisteredAtOnceAndTheImportThenPasses)
{
    XmlDocument doc;
    // One product that is registered and two that are not, hence the counts 3 and 2 checked below.
    doc.items = {kRiceItem,
                 {.reference = QStringLiteral("NEW-1"), .ean = Ean13(QStringLiteral("789555000011")), .quantity = "2",
                  .unit = "3.00", .description = QStringLiteral("ARROZ INTEGRAL")},
                 {.reference = QStringLiteral("NEW-2"), .ean = Ean13(QStringLiteral("789555000012")), .quantity = "1",
                  .unit = "4.00", .ncm = QStringLiteral("22011000")}};
    const QString file = writeFile(doc);
    putParameter(QStringLiteral("SESGRUSUB"), QStringLiteral("1"));
    int id = 0;
    inImport([&](QWidget* dialog) {
        loadAndKey(file);
        EXPECT_EQ(f->text(QStringLiteral("lblTotalProducts")), QStringLiteral(" Total de Produtos: 3"));
        // The quick registration button shows up just while there are products not found: hidden
        // before validation, and hidden again once both are registered.
        EXPECT_FALSE(f->control(QStringLiteral("btnProductSpeed"))->isVisible());
        f->press(QStringLiteral("btnValidador"));
        auto* w = static_cast<TFrmImportXml*>(dialog);
        // Validation with products not found brings their page to the front and leaves btnImport
        // disabled.
        EXPECT_EQ(w->pgDados->currentWidget(), w->tsNotFound);
        EXPECT_EQ(f->text(QStringLiteral("lblNotFound")), QStringLiteral(" Produtos não Encontrado(s): 2"));
        EXPECT_FALSE(f->isEnabled(QStringLiteral("btnImport")));
        // Cleared so that the exact comparison after the press sees the refusal alone. No row is
        // marked yet, and registering without a mark is refused before its window opens.
        f->boxes().clear();
        f->press(QStringLiteral("btnProductSpeed"));
        EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Produto(s) não selecionado(s)!")});
        // Space marks the current row; "Marcar Todos" the rest.
        f->key(QStringLiteral("DBGrid2"), Qt::Key_Space);
        // The mark is a field of the row itself, X holding the letter X, so it is read from the
        // data set and not from the grid.
        EXPECT_EQ(importOf(dialog).cdsValidateProduct->FieldByName(QStringLiteral("X"))->asString(), QStringLiteral("X"));
        // Ticking turns the caption into its opposite, which shows that the next click would
        // remove the marks.
        f->tick(QStringLiteral("cbMarkAll"), true);
        EXPECT_EQ(f->text(QStringLiteral("cbMarkAll")), QStringLiteral("Desmarcar Todos"));

        // Queued now, run by the second press of btnProductSpeed below. The sale price, markup and
        // margin keyed here serve both marked products.
        f->modals().then([this](QWidget* speed) {
            EXPECT_EQ(speed->windowTitle(), QStringLiteral("Produto Rápido"));
            f->within(speed, [this] {
                // Started from SESGRUSUB: section, group and sub-group 1, found.
                EXPECT_EQ(f->text(QStringLiteral("edtSessionId")), QStringLiteral("1"));
                EXPECT_EQ(f->text(QStringLiteral("edtGroupDesc")), QStringLiteral("GRAOS"));
                EXPECT_EQ(f->text(QStringLiteral("edtSubDescription")), QStringLiteral("ARROZ E FEIJAO"));
                // Figure 9 is refused on Return and the focus goes back to the field; figure 1 is
                // then accepted and its description filled in.
                f->type(QStringLiteral("edtFigId"), QStringLiteral("9"));
                f->key(QStringLiteral("edtFigId"), Qt::Key_Return);
                EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("O campo Figura é inválido"));
                EXPECT_EQ(f->focused(), QStringLiteral("edtFigId"));
                f->type(QStringLiteral("edtFigId"), QStringLiteral("1"));
                f->key(QStringLiteral("edtFigId"), Qt::Key_Return);
                EXPECT_EQ(f->text(QStringLiteral("edtFiguraDesc")), QStringLiteral("TRIBUTADO 18"));
                // Pressed first without a sale price, to see the refusal and where the focus goes.
                // The window stays open, so the same step can go on and post again.
                f->press(QStringLiteral("btnPost"));
                EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("O Campo Preço de Venda deve ser preenchido!"));
                EXPECT_EQ(f->focused(), QStringLiteral("rxEdtPriceSale"));
                // Keyed with the decimal comma; the query at the end of the test finds it stored
                // as 7.90.
                f->type(QStringLiteral("rxEdtPriceSale"), QStringLiteral("7,90"));
                f->type(QStringLiteral("rxEdtMarkup"), QStringLiteral("30"));
                f->type(QStringLiteral("rxEdtMgrLucro"), QStringLiteral("40"));
                f->press(QStringLiteral("btnPost"));
            });
        });
        f->boxes().clear();
        f->press(QStringLiteral("btnProductSpeed"));
        // Exactly the two refusals provoked in the step: the final post of the quick window added
        // no message of its own.
        EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("O campo Figura é inválido"),
                                                   QStringLiteral("O Campo Preço de Venda deve ser preenchido!")}));
        // No second press of btnValidador is needed: registering the products brings the count to
        // 0 and enables btnImport.
        EXPECT_EQ(importOf(dialog).NotFoundCount(), 0);
        EXPECT_FALSE(f->control(QStringLiteral("btnProductSpeed"))->isVisible());
        ASSERT_TRUE(f->isEnabled(QStringLiteral("btnImport")));
        f->press(QStringLiteral("btnImport"));
    });
    // A failed ASSERT inside the steps leaves just their lambda, so the state is checked again
    // here before posting.
    ASSERT_TRUE(window()->module().Editing()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    f->type(QStringLiteral("dbePaymentId"), QString::number(kCash));
    f->key(QStringLiteral("dbePaymentId"), Qt::Key_Return);
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    id = f->text(QStringLiteral("edtCodigo")).toInt();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The three items include both products registered a moment ago, so the import found them by
    // what the quick window saved.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMDRIVEBUY WHERE DVB_ID = :ID"), byId(id)), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_DESCRIPTION = 'ARROZ INTEGRAL' "
                                   "AND PRD_PRICESALE = 7.90 AND FGA_ID = 1 AND SBG_ID = 1")),
              1);
}

// Goes through the refusals in the order a clerk could meet them: nothing loaded, no operation
// type, a wrong type, a file already posted, and a product registration left open.
TEST_F(ImportXmlForm, theWindowSaysWhatItCannotDoYet)
{
    XmlDocument doc;
    doc.items = {kRiceItem};
    const QString file = writeFile(doc);
    inImport([&](QWidget*) {
        f->press(QStringLiteral("btnValidador"));
        EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("XML nao carregado na tela!"));
        answerFile(file);
        f->press(QStringLiteral("btnPathFile"));
        EXPECT_EQ(f->text(QStringLiteral("edtPathFile")), file);
        EXPECT_EQ(f->text(QStringLiteral("edtKeyAccess")), SupplierDocument(doc).accessKey().digits());
        // Loading leads the clerk to the field needed next. Validating with that field empty is
        // refused and brings the focus back to it.
        EXPECT_EQ(f->focused(), QStringLiteral("edtCodTypeOperation"));
        f->press(QStringLiteral("btnValidador"));
        EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
        EXPECT_EQ(f->focused(), QStringLiteral("edtCodTypeOperation"));
        // Not an entry's type: refused on Enter; leaving the field still names it.
        f->type(QStringLiteral("edtCodTypeOperation"), QStringLiteral("5"));
        f->key(QStringLiteral("edtCodTypeOperation"), Qt::Key_Return);
        EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("Tipo de Operação Inválida!"));
        EXPECT_EQ(f->focused(), QStringLiteral("edtCodTypeOperation"));
        // Moving the focus away looks up the description even for a refused type: 5 exists, as
        // PEDIDO DE VENDA, but it is not one for an entry.
        f->control(QStringLiteral("cbValidSupplier"))->setFocus();
        EXPECT_EQ(f->text(QStringLiteral("edtTypeOperationDesc")), QStringLiteral("PEDIDO DE VENDA"));
        f->type(QStringLiteral("edtCodTypeOperation"), QStringLiteral("1"));
        f->key(QStringLiteral("edtCodTypeOperation"), Qt::Key_Return);
        EXPECT_EQ(f->text(QStringLiteral("edtTypeOperationDesc")), QStringLiteral("COMPRA PARA REVENDA"));
        // A loaded file and a valid type are not enough: btnImport waits for a validation that
        // passes.
        EXPECT_FALSE(f->isEnabled(QStringLiteral("btnImport")));
    });
    // The window was closed without importing, so the invoice is not in edit mode, yet the path is
    // already set: loading the file sets it, not importing.
    EXPECT_FALSE(window()->module().Editing());
    EXPECT_EQ(window()->entry().ImportedXmlPath, file);

    // Posted once, the same file is refused.
    ASSERT_GT(importAndPost(file), 0);
    // Posting moved the first file away, so the same document is written again under another name.
    // The refusal therefore comes from the NF-e, not from the file's name or path.
    const QString again = writeFile(doc, QStringLiteral("again.xml"));
    f->boxes().clear();
    inImport([&](QWidget*) {
        loadAndKey(again);
        f->press(QStringLiteral("btnValidador"));
        f->press(QStringLiteral("btnImport"));
    });
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-E já existente no sistema!")});
    EXPECT_FALSE(window()->module().Editing());

    // A product registration open: nothing starts.
    auto* product = new TFrmProduct;
    product->show();
    f->boxes().clear();
    // inImport is not used here because it expects a window to open. The count of modal windows
    // before and after the press shows that none did.
    const int shown = f->modals().shownCount();
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Feche o cadastro de produto antes de iniciar a importação do XML!")});
    EXPECT_EQ(f->modals().shownCount(), shown) << "no import window";
    // Created without a parent, so the test has to delete it.
    delete product;
}

TEST_F(ImportXmlForm, aSupplierTheDatabaseRefusesIsNotLoaded)
{
    // The key counter behind the rows: the new supplier's key is taken.
    exec(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 9 WHERE SEQ_NAME = 'SUP_ID'"));
    XmlDocument doc;
    doc.issuerCnpj = QStringLiteral("11444777000161");
    doc.items = {kRiceItem};
    const QString file = writeFile(doc);
    inImport([&](QWidget* dialog) {
        answerFile(file);
        f->press(QStringLiteral("btnPathFile"));
        // The size is asserted before the two texts are read by index. The first is matched by its
        // start, since the database's own error text follows the line break.
        ASSERT_EQ(f->boxes().texts().size(), 2);
        EXPECT_TRUE(f->boxes().texts()[0].startsWith(QStringLiteral("Erro ao inserir Fornecedor !\n")))
            << f->boxes().texts()[0].toStdString();
        EXPECT_EQ(f->boxes().texts()[1], QStringLiteral("Fornecedor não Cadastrado no Sistema!"));
        // The load is abandoned as a whole: the data set stays empty and the product total stays
        // hidden, as before a file is chosen.
        EXPECT_TRUE(importOf(dialog).cdsNFE->IsEmpty());
        EXPECT_FALSE(f->control(QStringLiteral("lblTotalProducts"))->isVisible());
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SUPPLIER WHERE SUP_DOC = '11444777000161'")), 0);
}

// Works on the two grids in turn: the document's items first, then, after validation, the products
// not found. Later steps depend on the row that earlier ones left current.
TEST_F(ImportXmlForm, theListsSortCopyLocatePrintAndOpenTheRegistration)
{
    XmlDocument doc;
    // Deliberately out of order, so that sorting shows: by reference the items run ARZ-01, FJ-02,
    // NEW-1, NEW-2.
    doc.items = {kBeansItem, kRiceItem,
                 {.reference = QStringLiteral("NEW-2"), .ean = Ean13(QStringLiteral("789555000022")), .quantity = "1",
                  .unit = "4.00", .ncm = QStringLiteral("22011000")},
                 {.reference = QStringLiteral("NEW-1"), .ean = Ean13(QStringLiteral("789555000021")), .quantity = "2",
                  .unit = "3.00", .ncm = QStringLiteral("17019900")}};
    const QString file = writeFile(doc);
    inImport([&](QWidget* dialog) {
        auto* w = static_cast<TFrmImportXml*>(dialog);
        loadAndKey(file);
        XmlPurchaseImport& xml = importOf(dialog);
        // Ascending at the first click on a title, then descending, and back.
        w->pgDados->setCurrentWidget(w->tsProducts);
        ClientDataSet* items = xml.cdsIntemNFE;
        // Besides reading the reference it moves the cursor to the first row. The quantity and the
        // EAN checked after the sorting are therefore those of ARZ-01.
        const auto firstReference = [items] {
            items->First();
            return items->FieldByName(QStringLiteral("IDB_COD"))->asString();
        };
        // The grid's signal is emitted directly instead of clicking the title. Column 1 is the
        // reference: ascending puts ARZ-01 first, descending NEW-2.
        emit w->DBGrid1->titleClicked(1);
        EXPECT_EQ(firstReference(), QStringLiteral("ARZ-01"));
        emit w->DBGrid1->titleClicked(1);
        EXPECT_EQ(firstReference(), QStringLiteral("NEW-2"));
        EXPECT_EQ(items->IndexName(), QStringLiteral("Desc"));
        emit w->DBGrid1->titleClicked(1);
        EXPECT_EQ(firstReference(), QStringLiteral("ARZ-01"));
        // Shown with three places once the pages are looked at.
        EXPECT_EQ(items->FieldByName(QStringLiteral("IDB_QTDE"))->displayText(), QStringLiteral("10,000"));
        w->acCopyEan->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("7891000100103"));

        // Nothing to print while nothing is missing.
        const int shown = f->modals().shownCount();
        // Before validation the list of products not found is empty, so the action must not open a
        // preview.
        w->acPrintList->trigger();
        EXPECT_EQ(f->modals().shownCount(), shown);
        f->press(QStringLiteral("btnValidador"));
        ASSERT_EQ(xml.NotFoundCount(), 2);
        // Answers the prompt that Ctrl+L opens. The search makes NEW-1 the current row, and the
        // copy and the double click below act on that row.
        f->modals().then([](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            ASSERT_TRUE(input) << modal->windowTitle().toStdString();
            EXPECT_EQ(input->labelText(), QStringLiteral("Codigo de Referência"));
            input->setTextValue(QStringLiteral("NEW-1"));
            input->accept();
        });
        f->key(QStringLiteral("DBGrid2"), Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(xml.cdsValidateProduct->FieldByName(QStringLiteral("IDB_COD"))->asString(), QStringLiteral("NEW-1"));
        w->acCopyReferenceNotFound->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("NEW-1"));

        // Filled inside the step, while the preview is open, and checked after it has closed.
        PdfText printed;
        f->modals().then([&printed](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            const QString pdf = TestEnv::newDir(QStringLiteral("not-found-pdf")) + QStringLiteral("/list.pdf");
            EXPECT_TRUE(preview->savePdfTo(pdf));
            printed = ReadPdfText(pdf);
            ModalDriver::dismiss(modal);
        });
        w->acPrintList->trigger();
        // NEW-1 is expected before NEW-2 although the file has them the other way round, so the
        // printed list follows the reference.
        EXPECT_TRUE(printed.inOrder({QStringLiteral("Produto(s) não Encontrado(s)"), QStringLiteral("Referência EAN NCM Descrição"),
                                     QStringLiteral("NEW-1"), QStringLiteral("NEW-2"), QStringLiteral("1 de 1")}))
            << printed.allLines().join(QLatin1Char('|')).toStdString() << printed.error.toStdString();

        // The registration opened for the row: a new product from the item, its
        // missing genre said.
        f->boxes().clear();
        // The current row is still NEW-1, with NCM 17019900. Its genre is the first two digits,
        // 17, which is not registered: that is said in a message, but the registration opens all
        // the same.
        w->DBGrid2DblClick();
        EXPECT_TRUE(IsFormOpen<TFrmProduct>());
        EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Gênero 17 do NCM 17019900 não está cadastrado!")});
        // The registration is a child of the import window, which is how it is found here and
        // counted below.
        TFrmProduct* product = w->findChild<TFrmProduct*>();
        ASSERT_TRUE(product);
        EXPECT_TRUE(product->products().IsNew());
        EXPECT_EQ(product->products().Text(QStringLiteral("PRD_NCM")), QStringLiteral("17019900"));
        EXPECT_EQ(product->products().Text(QStringLiteral("PRD_DESCRIPTION")), QStringLiteral("ITEM NEW-1"));
        EXPECT_EQ(product->products().Text(QStringLiteral("PRD_BARCODE")), Ean13(QStringLiteral("789555000021")));
        EXPECT_EQ(DmProduct().cdsProductRef->RecordCount(), 1);
        // Another double click while it is open does nothing.
        w->DBGrid2DblClick();
        EXPECT_EQ(w->findChildren<TFrmProduct*>().size(), 1);
        // The new product is cancelled before its window is deleted, so that it is not left half
        // entered. Both happen while the import window, its parent, still exists.
        product->products().Cancel();
        delete product;
    });
}

// A supplier's file is read and nothing else: no file it names is opened, no address
// it names is called, and what is refused leaves the database as it was.
TEST_F(ImportXmlForm, hostileFilesShowTheirMessageOpenNoOtherFileAndCallNoAddress)
{
    // Real files for the hostile documents to point at. They have to exist, since opening a path
    // that does not exist raises no event and would go unnoticed.
    const QString canaries = TestEnv::newDir(QStringLiteral("canaries"));
    for (const char* name : {"nfe.dtd", "secret.txt", "schema.xsd", "part.xml"}) {
        QFile c(canaries + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("<!ENTITY leak \"secret\">");
    }
    // A local listener on a free port stands for the address named in the files; a connection
    // attempt would show up as pending.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(peer.serverPort());
    const QByteArray dir = "file://" + QFile::encodeName(canaries);
    XmlDocument doc;
    doc.items = {kRiceItem};
    const QByteArray valid = SupplierFile(doc);
    const qsizetype nfeStart = valid.indexOf("<NFe");
    // Cuts out the NFe element alone, without what surrounds it; the 6 is the length of the
    // closing tag, so the cut includes it. The NFC-e case is built from it.
    const QByteArray body = valid.mid(nfeStart, valid.indexOf("</NFe>") + 6 - nfeStart);
    struct Case {
        const char* name;
        QByteArray xml;
        // Part of the message expected after the common start, enough to tell one reason for
        // refusal from another.
        const char* box; // empty: the file loads
    };
    // The nested entities would grow to 10 x 8 x 8 = 640 characters, but the DOCTYPE is refused
    // first. The inclusion case has no DOCTYPE and is a normal NF-e, so it loads, with its
    // references left alone. The replacements need their search texts to occur in the generated
    // file exactly as written; otherwise the document stays unchanged and the case no longer
    // covers its subject.
    const Case cases[] = {
        {"a DTD on disk", "<!DOCTYPE NFe SYSTEM \"" + dir + "/nfe.dtd\">" + valid, "DOCTYPE não é aceito"},
        {"an external entity", "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"" + dir + "/secret.txt\">]><NFe>&x;</NFe>",
         "DOCTYPE não é aceito"},
        {"a DTD on the network", "<!DOCTYPE NFe PUBLIC \"-//X//NFe\" \"" + url + "/nfe.dtd\">" + valid, "DOCTYPE não é aceito"},
        {"entities that expand", "<!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                 "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><NFe>&c;</NFe>",
         "DOCTYPE não é aceito"},
        {"an inclusion and a schema location",
         QByteArray(valid).replace("<infAdic>", "<infAdic xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + dir
                                                     + "/part.xml\"/>")
             .replace(" versao=\"4.00\">", " versao=\"4.00\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                           "xsi:schemaLocation=\"http://www.portalfiscal.inf.br/nfe " + dir + "/schema.xsd\">"),
         ""},
        {"an NFC-e", QByteArray(body).replace("<mod>55</mod>", "<mod>65</mod>"), "NFC-e (modelo 65)"},
        {"HTML", "<html><body><a href=\"" + url + "\">NF-e</a></body></html>", "não é uma NF-e (elemento html)"},
    };
    // Counted once before the cases, so the comparison at the end covers them together.
    const int invoices = rows("DRIVEBUY");
    const int suppliersBefore = rows("SUPPLIER");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, holding the chosen file alone, so an opened name can
        // be told apart from those of other cases.
        const QString chosenFolder = folder + QStringLiteral("/hostile%1").arg(++n);
        QDir().mkpath(chosenFolder);
        const QString chosen = chosenFolder + QStringLiteral("/nota.xml");
        QFile out(chosen);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.xml);
        // Closed before the watch begins; otherwise the test's own writing could show up among the
        // opened files.
        out.close();
        OpenedFiles opened({canaries, chosenFolder});
        f->boxes().clear();
        inImport([&](QWidget* dialog) {
            answerFile(chosen);
            f->press(QStringLiteral("btnPathFile"));
            if (QByteArray(c.box).isEmpty()) {
                // The file that loads must do so without a message and with its items present, so
                // ignoring the inclusion does not cost the rest of the document.
                EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
                EXPECT_FALSE(importOf(dialog).cdsIntemNFE->IsEmpty());
            } else {
                ASSERT_EQ(f->boxes().texts().size(), 1);
                EXPECT_TRUE(f->boxes().texts()[0].startsWith(QStringLiteral("Erro a Executar XML \n")));
                EXPECT_TRUE(f->boxes().texts()[0].contains(QString::fromUtf8(c.box))) << f->boxes().texts()[0].toStdString();
                // A refused file leaves nothing behind in the window's data set.
                EXPECT_TRUE(importOf(dialog).cdsNFE->IsEmpty());
            }
        });
        // Compared as a whole: the chosen file must appear, which proves that the watch works, and
        // none of the four decoys may.
        EXPECT_EQ(opened.take(), QStringList{QStringLiteral("nota.xml")});
        // Gives the listener a turn of the event loop to notice a connection before it is asked
        // about one.
        QCoreApplication::processEvents();
        EXPECT_FALSE(peer.hasPendingConnections());
    }
    // No case presses btnImport, so even the file that loads adds no invoice, and its supplier
    // count stays the same as well.
    EXPECT_EQ(rows("DRIVEBUY"), invoices);
    EXPECT_EQ(rows("SUPPLIER"), suppliersBefore);
}

} // namespace
