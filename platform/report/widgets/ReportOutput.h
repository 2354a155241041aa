#pragma once
// Sends a report to one of its three devices: "Screen" (the preview, maximised at
// 100 %, printing from it), "Printer" (a system printer through Qt Print Support,
// the print dialog when asked, copies) and "PDF" (a file, no dialog). A PDF is
// written under a temporary name and put in place only when complete, so a failed
// write (missing folder, no permission, full disk) leaves no file behind under the
// final name and an earlier file stays as it was. UI thread. Failures throw
// ReportError with a message for the user.

#include "platform/report/PageSetup.h"
#include "platform/report/ReportDevice.h"

#include <QString>

class QIODevice;
class QPagedPaintDevice;
class QPrinter;
class QWidget;
class Report;

struct ReportPrintSettings {
    ReportDevice device = ReportDevice::Screen;
    QString fileName;    // PDF
    QString printerName; // Printer: empty for the system's default printer
    bool showPrintDialog = false;
    int copies = 1;
    QWidget* parent = nullptr; // of the preview and the print dialog
};

// False when the user cancelled the print dialog; true when the report went out.
bool PrintReport(const Report& report, const ReportPrintSettings& settings);

void RenderReportPdf(const Report& report, const QString& fileName);
// The same into an open device (the file path variant's temporary file).
void RenderReportPdf(const Report& report, QIODevice& out);

// Prints on a printer set up by the caller (or the preview's print dialog): the
// report's paper and orientation, the printer's copy count (run again for each copy
// where the printer cannot make copies itself).
void PrintReportOn(const Report& report, QPrinter& printer, ReportDevice device = ReportDevice::Printer);

// Paints every page on a device whose page layout is set; returns the page count.
int PaintReport(const Report& report, QPagedPaintDevice& device, ReportDevice kind, int copies = 1);

// The report's paper, orientation and no device margins (the report keeps its own).
void ApplyPageSetup(QPagedPaintDevice& device, const PageSetup& page);
