/*
 * Sends a report to a PDF, a printer or the preview. The PDF and printer routes meet in
 * PaintReport, where the engine lays the report out and hands each page to a sink that paints it
 * at once. The page layout has to be on the device before the painter begins, so both routes call
 * ApplyPageSetup first. Failures leave as ReportError with a text for the user.
 */
#include "platform/report/widgets/ReportOutput.h"

#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportPageSink.h"
#include "platform/report/widgets/QtTextMeasurer.h"
#include "platform/report/widgets/ReportPagePainter.h"
#include "platform/report/widgets/ReportPreview.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace {

class DeviceSink final : public ReportPageSink
{
public:
    DeviceSink(QPagedPaintDevice& device, ReportPagePainter& painter)
        : m_device(device)
        , m_painter(painter)
    {
    }
    void addPage(const ReportPage& page) override
    {
        // Beginning the painter already opens the first page, so calling newPage() for it would
        // put out a blank sheet. The counter runs on across copies: two copies of three pages make
        // five calls, and the second copy starts on a fresh page.
        if (m_pages++ > 0 && !m_device.newPage())
            throw ReportError(QStringLiteral("Não foi possível iniciar a página %1 do relatório").arg(m_pages));
        m_painter.paint(page);
    }

private:
    QPagedPaintDevice& m_device;
    ReportPagePainter& m_painter;
    int m_pages = 0;
};

} // namespace

void ApplyPageSetup(QPagedPaintDevice& device, const PageSetup& page)
{
    // A paper size within a small tolerance of a standard one is taken as that standard size, so
    // about 210 x 297 mm becomes A4.
    const QPageSize size(page.paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    const auto orientation = page.orientation == PageOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    device.setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

int PaintReport(const Report& report, QPagedPaintDevice& device, ReportDevice kind, int copies)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Não foi possível iniciar a impressão do relatório %1").arg(report.documentName()));
    QtTextMeasurer fonts(device);
    ReportPagePainter pages(painter, fonts);
    DeviceSink sink(device, pages);
    int count = 0;
    // Each copy is a full run of the engine, and fewer than one still prints once. The count is
    // overwritten, not added up, so the result is that of a single run.
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        count = ReportEngine::run(report, fonts, sink, kind);
    if (!painter.end())
        throw ReportError(QStringLiteral("Não foi possível concluir a impressão do relatório %1").arg(report.documentName()));
    return count;
}

void RenderReportPdf(const Report& report, QIODevice& out)
{
    QPdfWriter pdf(&out);
    pdf.setTitle(report.documentName());
    pdf.setCreator(QStringLiteral("Tivra"));
    ApplyPageSetup(pdf, report.page());
    PaintReport(report, pdf, ReportDevice::Pdf);
}

void RenderReportPdf(const Report& report, const QString& fileName)
{
    if (fileName.isEmpty())
        throw ReportError(QStringLiteral("Informe o nome do arquivo PDF do relatório %1").arg(report.documentName()));
    // QSaveFile writes to a temporary file and puts it in place only on commit(). An exception
    // before that leaves an earlier file of the same name as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, file.errorString()));
    const auto fileError = [&] {
        return ReportError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, file.errorString()));
    };
    try {
        RenderReportPdf(report, file);
    } catch (const ReportError&) {
        // A write that failed also makes the painter fail; the file's reason is the one to tell.
        if (file.error() != QFileDevice::NoError)
            throw fileError();
        throw;
    }
    // commit() also reports what failed while writing (a full disk shows here).
    if (file.error() != QFileDevice::NoError || !file.commit())
        throw fileError();
}

void PrintReportOn(const Report& report, QPrinter& printer, ReportDevice device)
{
    ApplyPageSetup(printer, report.page());
    // Puts the origin at the corner of the paper instead of the printable area, in keeping with
    // the zero margins of the page setup.
    printer.setFullPage(true);
    printer.setDocName(report.documentName());
    int copies = 1;
    // A printer that makes copies itself keeps its count and gets the report once. Otherwise the
    // copies are painted here, and the count, read first, goes back to 1 so that they are not
    // multiplied.
    if (!printer.supportsMultipleCopies()) {
        copies = std::max(printer.copyCount(), 1);
        printer.setCopyCount(1);
    }
    PaintReport(report, printer, device, copies);
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw ReportError(QStringLiteral("A impressora %1 não aceitou o relatório %2").arg(printer.printerName(), report.documentName()));
}

bool PrintReport(const Report& report, const ReportPrintSettings& settings)
{
    // Preview and PDF return before a printer is looked up, so they work where none is installed;
    // the copies and the printer name play no part in them.
    switch (settings.device) {
    case ReportDevice::Screen:
        PreviewReport(report, settings.parent);
        return true;
    case ReportDevice::Pdf:
        RenderReportPdf(report, settings.fileName);
        return true;
    case ReportDevice::Printer:
        break;
    }
    const QPrinterInfo info =
        settings.printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(settings.printerName);
    if (info.isNull()) {
        if (settings.printerName.isEmpty())
            throw ReportError(QStringLiteral("Nenhuma impressora instalada para imprimir o relatório %1").arg(report.documentName()));
        throw ReportError(QStringLiteral("Impressora não encontrada: %1").arg(settings.printerName));
    }
    QPrinter printer(info, QPrinter::HighResolution);
    // Set before the dialog so that it opens with the report's paper and copies. PrintReportOn
    // reads the copy count back from the printer, so a change made in the dialog counts, but it
    // applies the report's own page setup again.
    ApplyPageSetup(printer, report.page());
    printer.setCopyCount(std::max(settings.copies, 1));
    if (settings.showPrintDialog) {
        QPrintDialog dialog(&printer, settings.parent);
        // Cancelling is not an error: false tells the caller that nothing was printed.
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PrintReportOn(report, printer);
    return true;
}
