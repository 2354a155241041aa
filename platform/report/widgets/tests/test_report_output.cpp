// Reports on their devices, read back as a person reads them: the sample report's
// PDF through pdftotext, its pictures through pdfimages and its bar codes through
// zbarimg; PDF files that cannot be written; printers that are not there and copies;
// the preview under the offscreen platform.
#include "platform/report/BarcodeSymbol.h"
#include "platform/report/ReportError.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/report/widgets/tests/SampleReport.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/ModalDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The hint serves for the folder and the file name alike: "sample" gives a path ending in
// /sample.pdf.
QString newPdf(const QString& hint)
{
    return TestEnv::newDir(hint) + QStringLiteral("/") + hint + QStringLiteral(".pdf");
}

// A file that cannot be opened reads as empty, so a caller comparing two readings must first make
// sure that one has content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty result means that no ReportError came. Other exceptions pass through and fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ReportError& e) {
        return e.message();
    }
    return QString();
}

// Prints the sample once and checks the file from several sides: fixed texts on each page, the
// order of headings and totals, the pictures, and the bar codes as a reader sees them.
TEST(ReportOutput, SampleReportShowsEveryTextSumAndPageNumberInItsPdf)
{
    SampleReport sample;
    const QString path = newPdf(QStringLiteral("sample"));
    RenderReportPdf(sample.report, path);
    const PdfText pdf = ReadPdfText(path);
    ASSERT_TRUE(pdf.error.isEmpty()) << qPrintable(pdf.error);
    const int pages = pdf.pageCount();
    // Several pages are needed, or repeated headers and "de N" would prove little.
    ASSERT_GE(pages, 3);

    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString page = pdf.lines(p).join(QLatin1Char('\n'));
        EXPECT_TRUE(page.contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages)));
        EXPECT_TRUE(page.contains(QStringLiteral("Mercearia Boa Vista Ltda")));
        EXPECT_TRUE(page.contains(QStringLiteral("15/03/2024 14:30")));
        EXPECT_TRUE(page.contains(QStringLiteral("Pedido Cliente Data Valor")));
        // The footer must be the last line of its page, not merely somewhere on it.
        EXPECT_TRUE(pdf.lines(p).last().contains(QStringLiteral("Tivra - Automação Comercial")));
    }

    // Every salesman's orders under his heading, closed by his total, on one page.
    QStringList order;
    // Collects heading and footer of each seller in printing order; inOrder() below then checks
    // the whole sequence across the pages, which also shows that the texts compared by page here
    // exist.
    for (const SampleReport::Seller& s : sample.sellers) {
        const QString footer = QStringLiteral("Total Vendedor Pedidos: %1 %2").arg(s.orders).arg(s.total());
        order << QStringLiteral("Vendedor: ") + s.name << footer;
        EXPECT_EQ(pdf.pageOf(QStringLiteral("Vendedor: ") + s.name), pdf.pageOf(footer)) << qPrintable(s.name);
    }
    order << QStringLiteral("Total Geral %1").arg(sample.grandTotal) << QStringLiteral("Pedidos no período: %1").arg(sample.orderCount);
    EXPECT_TRUE(pdf.inOrder(order)) << qPrintable(pdf.allLines().join(QLatin1Char('\n')));
    // Written out by hand, so this check does not lean on the sums the sample works out: 25.90 +
    // 8.49 = 34.39.
    EXPECT_TRUE(pdf.inOrder({"Vendedor: ANA", "1001 MARIA SILVA 01/02/2024 34,39", "EAN Produto Total Item", "ARROZ TIPO 1 5KG 25,90",
                             "FEIJAO CARIOCA 1KG 8,49", "Total do pedido 34,39", "1002 JOSE SOUZA 02/02/2024 17,35"}));
    // The memo's words all print, over as many lines as it takes.
    EXPECT_TRUE(pdf.inOrder(QStringLiteral("Cliente pede nota fiscal com o CNPJ da matriz e entrega na doca dos fundos, depois das 14 "
                                           "horas, sem falta")
                                .split(QLatin1Char(' '))));
    // An order without items prints no item list.
    EXPECT_TRUE(pdf.inOrder({"1004 JOAO PEREIRA 03/02/2024 0,00", "Vendedor: BRUNO"}));
    // An item list printed for the order without items would close with exactly this line.
    EXPECT_FALSE(pdf.allLines().join(QLatin1Char('\n')).contains(QStringLiteral("Total do pedido 0,00")));

    // The logo on every page.
    QString error;
    const std::vector<PdfImage> images = ListPdfImages(path, &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    // One picture for each page. This has to be an ASSERT, because the loop below indexes the list
    // by page: page 1 is element 0.
    ASSERT_EQ(int(images.size()), pages);
    for (int p = 1; p <= pages; ++p) {
        EXPECT_EQ(images[size_t(p - 1)].page, p);
        // The size is in the picture's own pixels, so it also shows that the logo was not
        // resampled for the page.
        EXPECT_EQ(images[size_t(p - 1)].size, QSize(120, 40));
    }

    // The bar codes read back as the data they carry.
    QSet<QString> expected(sample.eans.begin(), sample.eans.end());
    // Orders are numbered from 1001, so eleven of them end at 1011. The prefixes are those the
    // reader puts before the data.
    for (int o = 1001; o <= 1000 + sample.orderCount; ++o)
        expected << QStringLiteral("CODE-128:") + SampleReport::orderKey(o);
    expected << QStringLiteral("QR-Code:") + sample.qrText;
    // Codes are gathered over all pages, since the test does not know which page an order falls
    // on. Comparing sets finds a missing code as well as a misread one, which would appear as an
    // extra entry.
    QSet<QString> read;
    for (int p = 1; p <= pages; ++p) {
        const QStringList codes = DecodePdfBarcodes(path, p, &error);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        read.unite(QSet<QString>(codes.begin(), codes.end()));
    }
    EXPECT_EQ(read, expected);
}

// The rows are cleared after the report was built, which works because it reads its pipelines when
// it runs. The company row stays, so the page header still has its name.
TEST(ReportOutput, EmptyDataPrintsHeaderAndSummaryWithZeroTotals)
{
    SampleReport sample;
    sample.orders.clear();
    sample.items.clear();
    const QString path = newPdf(QStringLiteral("empty"));
    RenderReportPdf(sample.report, path);
    const PdfText pdf = ReadPdfText(path);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.inOrder({"Mercearia Boa Vista Ltda", "Página 1 de 1", "Total Geral 0,00", "Pedidos no período: 0",
                             "Tivra - Automação Comercial"}));
    // Without rows no group opens, so no seller heading may appear.
    EXPECT_FALSE(pdf.allLines().join(QLatin1Char('\n')).contains(QStringLiteral("Vendedor:")));
}

// Covers both sources of a picture, a file in the title and bytes from a column in the detail, and
// at the same time the turned page.
TEST(ReportOutput, PicturesFromBlobsOfEachFormatAndFromAFileOnALandscapePage)
{
    const QString dir = TestEnv::newDir(QStringLiteral("pictures"));
    const QString file = dir + QStringLiteral("/logo.bmp");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SampleReport::logo("BMP"));
    }
    MemoryPipeline pictures({QStringLiteral("KIND"), QStringLiteral("PICTURE")});
    for (const char* format : {"PNG", "JPEG", "BMP"})
        pictures.appendRow({QString::fromLatin1(format), SampleReport::logo(format)});
    // Bytes that are no picture must cost only the picture: the row's text is still expected
    // below.
    pictures.appendRow({QStringLiteral("broken"), QByteArray("not a picture")});
    Report r(QStringLiteral("ppPictures"));
    r.page().orientation = PageOrientation::Landscape;
    r.setPipeline(&pictures);
    r.title().setHeight(20).addImageFile({0, 0, 60, 20}, file);
    r.detail().setHeight(22).addImage({0, 0, 60, 20}, QString(), QStringLiteral("PICTURE"));
    r.detail().addField({70, 0, 40, 5}, QStringLiteral("KIND"));
    const QString path = dir + QStringLiteral("/pictures.pdf");
    RenderReportPdf(r, path);

    const std::vector<PdfImage> images = ListPdfImages(path);
    // Four pictures: the file in the title and the three readable rows. The broken row adds none.
    ASSERT_EQ(images.size(), 4u);
    for (const PdfImage& i : images)
        EXPECT_EQ(i.size, QSize(120, 40));
    EXPECT_TRUE(ReadPdfText(path).inOrder({"PNG", "JPEG", "BMP", "broken"}));
    const QSizeF page = PdfPageSize(path);
    // A4 on its side in points: 297 mm / 25.4 x 72 = 841.9 and 210 mm gives 595.3. Half a point of
    // tolerance is under 0.2 mm.
    EXPECT_NEAR(page.width(), 841.9, 0.5);
    EXPECT_NEAR(page.height(), 595.3, 0.5);
}

// Shelf-label codes: short codes in Code 93 beside EAN-13, each read back as its data
// (the two check characters are the reader's, not part of what it gives back).
TEST(ReportOutput, Code93AndEan13BarCodesDecodeFromThePdf)
{
    MemoryPipeline codes({QStringLiteral("KIND"), QStringLiteral("CODE")});
    codes.appendRow({QStringLiteral("93"), QStringLiteral("789123")});
    codes.appendRow({QStringLiteral("93"), QStringLiteral("CX-12 A")});
    codes.appendRow({QStringLiteral("EAN"), QStringLiteral("7891234567895")});
    Report r(QStringLiteral("ppCodes"));
    r.setPipeline(&codes);
    ReportBand& row = r.detail().setHeight(30);
    // Both bar codes share one frame and the rules show one of them per row. A code thus meets
    // only the type it suits; "CX-12 A" could not be an EAN-13.
    row.addBarcode({10, 2, 60, 20}, BarcodeType::Code93, QStringLiteral("CODE"))
        .setVisibleRule([](const ReportContext& c) { return c.value(QStringLiteral("KIND")).toString() == QLatin1String("93"); });
    row.addBarcode({10, 2, 60, 20}, BarcodeType::Ean13, QStringLiteral("CODE"))
        .setVisibleRule([](const ReportContext& c) { return c.value(QStringLiteral("KIND")).toString() == QLatin1String("EAN"); });
    const QString path = newPdf(QStringLiteral("code93"));
    RenderReportPdf(r, path);
    QString error;
    // Reading page 1 is enough, as three rows of 30 mm take 90 mm.
    const QStringList read = DecodePdfBarcodes(path, 1, &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_EQ(QSet<QString>(read.begin(), read.end()),
              (QSet<QString>{QStringLiteral("CODE-93:789123"), QStringLiteral("CODE-93:CX-12 A"), QStringLiteral("EAN-13:7891234567895")}));
}

// What a failed PDF leaves: the error for the caller, nothing new in the folder, an
// earlier file under the same name as it was.
TEST(ReportOutput, PdfThatCannotBeWrittenIsAnErrorAndLeavesNoFile)
{
    SampleReport sample;
    const QString dir = TestEnv::newDir(QStringLiteral("unwritable"));
    // An ordinary file that the second case uses as if it were a folder, so that creating anything
    // below it must fail.
    const QString aFile = dir + QStringLiteral("/plain.txt");
    {
        QFile f(aFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing folder", dir + QStringLiteral("/no/such/folder/r.pdf")},
        {"folder that is a file", aFile + QStringLiteral("/r.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = errorOf([&] { RenderReportPdf(sample.report, c.path); });
        // Only the start is compared, because what may follow the path is not fixed here.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Não foi possível gravar o arquivo ") + c.path)) << qPrintable(message);
        EXPECT_FALSE(QFile::exists(c.path));
    }

    // Puts a good file in place first; the failures below must leave it byte for byte.
    const QString path = dir + QStringLiteral("/pedidos.pdf");
    RenderReportPdf(sample.report, path);
    const QByteArray before = readAll(path);
    // Guards the final comparison: readAll() gives an empty array for a missing file, and two
    // empty arrays would be equal.
    ASSERT_TRUE(before.startsWith("%PDF"));
    // The names in the folder are kept too, so a temporary file left under another name shows up
    // at the end.
    const QStringList filesBefore = QDir(dir).entryList(QDir::Files);

    // A disk that fills up half way: the process may write no more than 20 kB.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
    // limit, but could not undo a lowered hard one.
    small.rlim_cur = 20000;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
    // fails with an error as on a full disk, so this has to come before the limit is set.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString full = errorOf([&] { RenderReportPdf(sample.report, path); });
    // Undone in reverse order and before the check, so that the limit does not touch whatever the
    // test run writes next.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(full.startsWith(QStringLiteral("Não foi possível gravar o arquivo ") + path)) << qPrintable(full);

    // A report that fails while laid out, after pages were written.
    sample.items.appendRow({1000 + sample.orderCount, QStringLiteral("78910001234XY"), QStringLiteral("CODIGO RUIM"), QVariant()});
    // The bad row belongs to the last order, 1011, so the layout meets it late. Its code has the
    // full 13 characters but ends in letters, and the message must quote it.
    const QString refused = errorOf([&] { RenderReportPdf(sample.report, path); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Código de barras EAN-13 inválido [78910001234XY]"))) << qPrintable(refused);

    // Checked once after both failures: neither the cut-off write nor the refused layout may have
    // touched the file or the folder.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), filesBefore);
}

// Each case must end with a message that names what is wrong, the printer or the report, since
// that text is what the user sees.
TEST(ReportOutput, PrinterThatIsNotThereIsAnErrorTheCallerSees)
{
    SampleReport sample;
    ReportPrintSettings settings;
    settings.device = ReportDevice::Printer;
    settings.printerName = QStringLiteral("Impressora Que Nao Existe");
    EXPECT_EQ(errorOf([&] { PrintReport(sample.report, settings); }), "Impressora não encontrada: Impressora Que Nao Existe");
    // Runs only on a machine without printers; elsewhere an empty name means the default printer,
    // and the test would really print.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        settings.printerName.clear();
        EXPECT_EQ(errorOf([&] { PrintReport(sample.report, settings); }),
                  "Nenhuma impressora instalada para imprimir o relatório Pedidos por Vendedor");
    }
    settings.device = ReportDevice::Pdf;
    settings.fileName.clear();
    EXPECT_EQ(errorOf([&] { PrintReport(sample.report, settings); }), "Informe o nome do arquivo PDF do relatório Pedidos por Vendedor");
}

// Uses a QPrinter that writes a PDF as the printer that cannot make copies itself, so the pages it
// received can be counted and read.
TEST(ReportOutput, PrinterThatMakesNoCopiesGetsTheReportOnceForEachCopy)
{
    SampleReport sample;
    const QString single = newPdf(QStringLiteral("single"));
    RenderReportPdf(sample.report, single);
    const int pages = ReadPdfText(single).pageCount();

    const QString path = newPdf(QStringLiteral("copies"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setCopyCount(2);
    // The rest depends on this: if the printer claimed to make copies itself, PrintReportOn()
    // would run the report just once.
    ASSERT_FALSE(printer.supportsMultipleCopies());
    PrintReportOn(sample.report, printer);
    const PdfText pdf = ReadPdfText(path);
    ASSERT_EQ(pdf.pageCount(), 2 * pages);
    // Numbering starts again with each copy. With 3 pages, page 3 reads "Página 3 de 3" and page 4
    // "Página 1 de 3", not "4 de 6".
    EXPECT_TRUE(pdf.lines(pages).join(' ').contains(QStringLiteral("Página %1 de %1").arg(pages)));
    EXPECT_TRUE(pdf.lines(pages + 1).join(' ').contains(QStringLiteral("Página 1 de %1").arg(pages)));
    // Both halves must carry the same text, page by page.
    EXPECT_EQ(pdf.pages.mid(0, pages), pdf.pages.mid(pages));
}

// PrintReport() blocks while the preview is open, so the checks run in a step handed to the driver
// beforehand, which closes the window at the end and lets the call return.
TEST(ReportOutput, ScreenOpensTheMaximisedPreviewAtActualSize)
{
    SampleReport sample;
    const QString path = newPdf(QStringLiteral("preview"));
    RenderReportPdf(sample.report, path);
    const int pages = ReadPdfText(path).pageCount();

    ModalDriver driver;
    bool checked = false;
    driver.then([&](QWidget* modal) {
        // A failed ASSERT leaves only this lambda, not the test; the flag set at its end tells the
        // test that all the checks were reached.
        auto* preview = qobject_cast<ReportPreview*>(modal);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(preview->view()->zoomMode(), QPrintPreviewWidget::CustomZoom);
        EXPECT_DOUBLE_EQ(preview->view()->zoomFactor(), 1.0);
        // The preview paints on a QPrinter and the file is written as a PDF, yet both must break
        // the report into the same pages.
        EXPECT_EQ(preview->pageCount(), pages);
        // Saving from the preview writes the same pages.
        const QString saved = newPdf(QStringLiteral("fromPreview"));
        EXPECT_TRUE(preview->savePdfTo(saved));
        EXPECT_EQ(ReadPdfText(saved).pages, ReadPdfText(path).pages);
        checked = true;
        ModalDriver::dismiss(modal);
    });
    ReportPrintSettings settings;
    settings.device = ReportDevice::Screen;
    EXPECT_TRUE(PrintReport(sample.report, settings));
    EXPECT_TRUE(checked);
    EXPECT_EQ(driver.titles(), QStringList{"Visualização - Pedidos por Vendedor"});

    // A report that cannot be laid out says so before any window opens.
    sample.items.appendRow({1001, QStringLiteral("1234"), QStringLiteral("CODIGO RUIM"), QVariant()});
    EXPECT_TRUE(errorOf([&] { PrintReport(sample.report, settings); }).startsWith(QStringLiteral("Código de barras EAN-13 inválido [1234]")));
    // Still the one window from before: the constructor threw, so exec() was not reached.
    EXPECT_EQ(driver.shownCount(), 1);
}

} // namespace

namespace {

TEST(ReportOutput, ThePreviewShowsTheArrowOverAnHourglassTheCallerSetAndPutsItBack)
{
    SampleReport sample;
    ModalDriver driver;
    // The blank cursor stands for "no override cursor seen", so the check below also fails if the
    // step never ran.
    Qt::CursorShape shown = Qt::BlankCursor;
    driver.then([&](QWidget* modal) {
        shown = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BlankCursor;
        ModalDriver::dismiss(modal);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReportPrintSettings settings;
    settings.device = ReportDevice::Screen;
    EXPECT_TRUE(PrintReport(sample.report, settings));
    // Seen while the preview was open; the hourglass lay beneath the arrow on the cursor stack.
    EXPECT_EQ(shown, Qt::ArrowCursor);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the caller's hourglass is the caller's to lift";
    // One call must empty the stack. A second cursor left behind by the preview would still be
    // found by the next check.
    QApplication::restoreOverrideCursor();
    EXPECT_FALSE(QApplication::overrideCursor());
}

} // namespace
