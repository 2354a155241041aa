/*
 * Draws a document in two passes: the first measures every line to find one common scale, the
 * second draws the pages with it. The printer and PDF entry points only prepare their device,
 * setting title and orientation before painting begins, and then share that drawing.
 */
#include "platform/textprint/TextPrinter.h"

#include "platform/textprint/TextDocument.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

// Binding the font to the device makes its metrics follow the device's resolution, so measuring
// and drawing agree.
QFont listFont(int pointSize, QPaintDevice* device)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(pointSize);
    return QFont(f, device);
}

QPageLayout::Orientation orientationOf(const TextDocument& doc)
{
    return doc.orientation() == TextDocument::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

bool PaintTextDocument(const TextDocument& doc, QPagedPaintDevice& device)
{
    QPainter p;
    if (!p.begin(&device))
        return false;
    const QRectF area = p.viewport();
    // One scale for the whole document, so that all its pages look alike.
    double widest = 1;
    // Starting at 1, like the width, keeps the divisions below valid for a document without text.
    double tallest = 1;
    for (const TextDocument::Page& page : doc.pages()) {
        double height = 0;
        for (const TextDocument::Line& line : page.lines) {
            const QFontMetricsF fm(listFont(line.pointSize, &device));
            widest = qMax(widest, fm.horizontalAdvance(QLatin1Char('M')) * line.text.size());
            height += fm.lineSpacing();
        }
        tallest = qMax(tallest, height);
    }
    // The tighter direction decides, and 1.0 as the upper limit prevents enlarging: an area 1000
    // wide for a line of 2000 gives 0.5, while a short list stays at 1.
    const double scale = qMin(1.0, qMin(area.width() / widest, area.height() / tallest));
    for (int i = 0; i < doc.pages().size(); ++i) {
        // Beginning to paint already opens the first sheet, so three pages need two calls.
        if (i > 0 && !device.newPage()) {
            p.end();
            return false;
        }
        // Restoring after each page keeps the scales from multiplying, as 0.5 would become 0.25 on
        // the second page.
        p.save();
        p.scale(scale, scale);
        double y = 0;
        for (const TextDocument::Line& line : doc.pages()[i].lines) {
            const QFont f = listFont(line.pointSize, &device);
            const QFontMetricsF fm(f);
            p.setFont(f);
            // Text is placed by its baseline, so the ascent is added to the line's top.
            p.drawText(QPointF(0, y + fm.ascent()), line.text);
            y += fm.lineSpacing();
        }
        p.restore();
    }
    return p.end();
}

bool PrintTextDocument(const TextDocument& doc, QPrinter& printer)
{
    printer.setPageOrientation(orientationOf(doc));
    printer.setDocName(doc.title());
    return PaintTextDocument(doc, printer);
}

bool WriteTextDocumentPdf(const TextDocument& doc, const QString& path)
{
    QPdfWriter pdf(path);
    pdf.setTitle(doc.title());
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientationOf(doc), QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter));
    return PaintTextDocument(doc, pdf);
}
