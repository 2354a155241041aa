/*
 * Shows a document through the same drawing that prints it, repainting from the dialog's own copy
 * whenever the view asks. That view has a printer of its own, while printing builds another and
 * saving writes a PDF straight from the document, so neither disturbs what is shown. Failures of
 * both leave through one signal, and the modal helper at the end connects it to the caller's
 * callback before the dialog runs.
 */
#include "platform/textprint/TextPrintPreview.h"

#include "platform/textprint/TextPrinter.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

TextPrintPreview::TextPrintPreview(TextDocument doc, QWidget* parent)
    : QDialog(parent)
    , m_doc(std::move(doc))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TextPrintPreview"));
    setWindowTitle(QStringLiteral("Visualização"));
    // Painting does not set the orientation, so the view's printer gets it from the document here.
    m_printer->setPageOrientation(m_doc.orientation() == TextDocument::Orientation::Landscape ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait);
    m_printer->setDocName(m_doc.title());
    m_view = std::make_unique<QPrintPreviewWidget>(m_printer.get(), this);
    connect(m_view.get(), &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { PaintTextDocument(m_doc, *printer); });

    auto* print = new QPushButton(QStringLiteral("&Imprimir"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto* pdf = new QPushButton(QStringLiteral("Salvar &PDF"), this);
    pdf->setObjectName(QStringLiteral("btnPdf"));
    auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
    auto* zoomOut = new QPushButton(QStringLiteral("-"), this);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(print, &QPushButton::clicked, this, &TextPrintPreview::printDocument);
    connect(pdf, &QPushButton::clicked, this, &TextPrintPreview::savePdf);
    connect(zoomIn, &QPushButton::clicked, m_view.get(), [this] { m_view->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, m_view.get(), [this] { m_view->zoomOut(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(pdf);
    buttons->addWidget(zoomIn);
    buttons->addWidget(zoomOut);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view.get(), 1);
    resize(900, 700);
}

// Defined here, where QPrinter and QPrintPreviewWidget are complete types, because the header only
// declares them and unique_ptr needs the full type to delete. The view also has this dialog as its
// Qt parent; as a member it is destroyed before the base class deletes its children, and it leaves
// the child list then, so it is not deleted twice.
TextPrintPreview::~TextPrintPreview() = default;

void TextPrintPreview::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    // Gives the dialog the right starting orientation. PrintTextDocument sets it from the document
    // again afterwards, so the document's orientation wins over one picked in the dialog.
    printer.setPageOrientation(m_printer->pageLayout().orientation());
    QPrintDialog dialog(&printer, this);
    // Cancelling stops at the first test: nothing is printed and no failure is signalled.
    if (dialog.exec() == QDialog::Accepted && !PrintTextDocument(m_doc, printer))
        emit failed(QStringLiteral("Não foi possível imprimir em %1.").arg(printer.printerName()));
}

bool TextPrintPreview::savePdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), m_doc.title() + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled, so false comes back here without the failed
    // signal.
    return !path.isEmpty() && savePdfTo(path);
}

bool TextPrintPreview::savePdfTo(const QString& path)
{
    if (WriteTextDocumentPdf(m_doc, path))
        return true;
    emit failed(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path));
    return false;
}

void PreviewTextDocument(const TextDocument& doc, QWidget* parent, const std::function<void(const QString&)>& onFailure)
{
    TextPrintPreview preview(doc, parent);
    // An empty std::function would throw when the signal called it, so it is connected only when
    // set.
    if (onFailure)
        QObject::connect(&preview, &TextPrintPreview::failed, &preview, onFailure);
    preview.exec();
}
