#pragma once
// The preview of a text list ("Visualização"): the pages as they will print, with
// buttons to print (through the printer dialog), to save a PDF file and to close.
// Modal; lives on the caller's stack and keeps its own copy of the document. A page
// that could not be printed or saved is told through `failed`, for the caller to
// show.

#include "platform/textprint/TextDocument.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewWidget;

class TextPrintPreview final : public QDialog
{
    Q_OBJECT

public:
    explicit TextPrintPreview(TextDocument doc, QWidget* parent = nullptr);
    ~TextPrintPreview() override;

    const TextDocument& document() const { return m_doc; }

signals:
    void failed(const QString& message);

public slots:
    void printDocument();
    // Asks for a file name and writes the PDF; false when none was given or it failed.
    bool savePdf();
    // The same without asking (tests, and the file dialog's answer).
    bool savePdfTo(const QString& path);

private:
    TextDocument m_doc;
    // The view paints through the printer: it is declared after it, so it goes first.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrintPreviewWidget> m_view;
};

// Shows the preview of `doc` modally over `parent`; `onFailure` gets what could not
// be printed or saved.
void PreviewTextDocument(const TextDocument& doc, QWidget* parent,
                         const std::function<void(const QString&)>& onFailure = {});
