#pragma once
// The screen preview of a report ("Visualização"): every page as it prints, at 100 %,
// with print (through the print dialog), save as PDF, zoom and close. Laying out
// happens when the preview is built; a report that cannot be laid out throws
// ReportError from the constructor, before anything is shown. Modal; lives on the
// caller's stack; the report must outlive it.

#include <QDialog>
#include <QString>

#include <memory>

class QPrinter;
class QPrintPreviewWidget;
class Report;

class ReportPreview final : public QDialog
{
    Q_OBJECT

public:
    explicit ReportPreview(const Report& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    QPrintPreviewWidget* view() const { return m_view.get(); }
    int pageCount() const;

public slots:
    void printReport();
    // Asks for a file name; false when none was given or the file was not written.
    bool savePdf();
    bool savePdfTo(const QString& path);

private:
    const Report& m_report;
    // The view paints through the printer: it is declared after it, so it goes first.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrintPreviewWidget> m_view;
    QString m_error;
};

// Shows the preview modally over `parent`, maximised; a busy cursor the caller set
// gives way to the arrow while it is open.
void PreviewReport(const Report& report, QWidget* parent);
