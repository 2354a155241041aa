/*
 * Builds a dialog around Qt's preview widget, which asks for its pages through a signal answered
 * by PrintReportOn. The constructor runs that once, so an error in the report surfaces there and
 * not in an open window. Printing and saving do not reuse the previewed pages: they run the report
 * again on a device of their own and show errors in a message box.
 */
#include "platform/report/widgets/ReportPreview.h"

#include "platform/report/Report.h"
#include "platform/report/ReportError.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

ReportPreview::ReportPreview(const Report& report, QWidget* parent)
    : QDialog(parent)
    , m_report(report)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Visualização - %1").arg(report.documentName()));
    ApplyPageSetup(*m_printer, report.page());
    // Coordinates start at the paper's corner and not at the printable area, because the report
    // brings its own margins.
    m_printer->setFullPage(true);
    m_printer->setDocName(report.documentName());
    // The view has two owners, the pointer and the dialog as its parent. That works because
    // members are destroyed before the QDialog base, and a deleted child leaves its parent's list.
    m_view = std::make_unique<QPrintPreviewWidget>(m_printer.get(), this);
    connect(m_view.get(), &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        // A signal cannot carry the error out; it is kept and thrown below.
        try {
            PrintReportOn(m_report, *printer, ReportDevice::Screen);
        } catch (const ReportError& e) {
            m_error = e.message();
        }
    });

    auto* print = new QPushButton(QStringLiteral("&Imprimir"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto* pdf = new QPushButton(QStringLiteral("Salvar &PDF"), this);
    pdf->setObjectName(QStringLiteral("btnPdf"));
    auto* zoomOut = new QPushButton(QStringLiteral("-"), this);
    auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
    auto* actual = new QPushButton(QStringLiteral("100 %"), this);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(print, &QPushButton::clicked, this, &ReportPreview::printReport);
    connect(pdf, &QPushButton::clicked, this, &ReportPreview::savePdf);
    connect(zoomOut, &QPushButton::clicked, m_view.get(), [this] { m_view->zoomOut(); });
    connect(zoomIn, &QPushButton::clicked, m_view.get(), [this] { m_view->zoomIn(); });
    connect(actual, &QPushButton::clicked, m_view.get(), [this] { m_view->setZoomFactor(1.0); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(pdf);
    buttons->addWidget(zoomOut);
    buttons->addWidget(zoomIn);
    buttons->addWidget(actual);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view.get(), 1);

    // A custom zoom keeps its factor when the window is resized; the fitting modes would work out
    // a new one on maximising.
    m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_view->setZoomFactor(1.0);
    m_view->updatePreview();
    // updatePreview() has emitted paintRequested and returned by now, so m_error is final for this
    // layout. Throwing here destroys the view, the printer and the dialog base as for any failed
    // constructor.
    if (!m_error.isEmpty())
        throw ReportError(m_error);
    setWindowState(windowState() | Qt::WindowMaximized);
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageCount() const
{
    return m_view->pageCount();
}

// Uses a fresh printer, so that choices made in the print dialog do not reach the one the preview
// paints through. Cancelling prints nothing.
void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPageSetup(printer, m_report.page());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Runs as a slot, and an exception must not travel through Qt's event loop; the user gets the
    // message instead.
    try {
        PrintReportOn(m_report, printer);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, QStringLiteral("ERRO"), e.message());
    }
}

bool ReportPreview::savePdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), m_report.documentName() + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    // The path is empty when the user cancels; nothing is rendered then.
    return !path.isEmpty() && savePdfTo(path);
}

bool ReportPreview::savePdfTo(const QString& path)
{
    try {
        RenderReportPdf(m_report, path);
        return true;
    } catch (const ReportError& e) {
        QMessageBox::critical(this, QStringLiteral("ERRO"), e.message());
        return false;
    }
}

void PreviewReport(const Report& report, QWidget* parent)
{
    ReportPreview preview(report, parent);
    // The pages are laid out; an hourglass the caller set for that would hang over
    // the user's reading, so the arrow shows while the preview is open.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack. The same flag guards push and pop, so the caller's cursor is
    // on top again afterwards, and with none set the stack is left alone.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    preview.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
}
