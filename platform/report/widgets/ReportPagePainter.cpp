/*
 * Draws the items of a laid-out page in order, turning their millimetres into device pixels with
 * the measurer's two scales. paint() chooses by item kind; single texts, line lists and bar code
 * captions all end in text(), while pictures come from a cache that lives as long as the object.
 * The measurer must belong to the painter's device, because baselines and widths come from its
 * metrics.
 */
#include "platform/report/widgets/ReportPagePainter.h"

#include "platform/report/ReportPage.h"
#include "platform/report/widgets/QtTextMeasurer.h"

#include <QPainter>

#include <algorithm>

// Both references are kept, so painter and measurer must outlive this object; the scales are read
// once.
ReportPagePainter::ReportPagePainter(QPainter& painter, QtTextMeasurer& fonts)
    : m_painter(painter)
    , m_fonts(fonts)
    , m_sx(fonts.pixelsPerMmX())
    , m_sy(fonts.pixelsPerMmY())
{
}

void ReportPagePainter::paint(const ReportPage& page)
{
    m_font = nullptr;
    m_painter.setBrush(Qt::NoBrush);
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text:
            text(item, item.text, item.rect.top(), item.rect.height());
            break;
        case PageItem::Kind::Lines:
            for (qsizetype i = 0; i < item.lines.size(); ++i)
                text(item, item.lines[i], item.rect.top() + i * item.lineHeight, item.lineHeight);
            break;
        case PageItem::Kind::Line:
            m_painter.setPen(QPen(Qt::black, item.penWidth * m_sx));
            m_painter.drawLine(QPointF(item.line.x1() * m_sx, item.line.y1() * m_sy), QPointF(item.line.x2() * m_sx, item.line.y2() * m_sy));
            break;
        case PageItem::Kind::Box:
            m_painter.setPen(QPen(Qt::black, item.penWidth * m_sx));
            m_painter.drawRect(QRectF(item.rect.left() * m_sx, item.rect.top() * m_sy, item.rect.width() * m_sx, item.rect.height() * m_sy));
            break;
        case PageItem::Kind::Image:
            image(item);
            break;
        case PageItem::Kind::Barcode:
            barcode(item);
            break;
        }
    }
}

// One line of text in its frame, placed by the frame's alignment from the font's
// metrics (drawing at a baseline spares the painter a text layout per item).
void ReportPagePainter::text(const PageItem& item, const QString& line, double top, double height)
{
    if (line.isEmpty())
        return;
    const QtTextMeasurer::DeviceFont& df = m_fonts.deviceFont(item.font);
    // The device font's address tells whether it is already set. Lines and boxes change the pen in
    // between, but theirs are black too, so the text colour stays right.
    if (m_font != &df) {
        m_painter.setFont(df.font);
        m_painter.setPen(Qt::black);
        m_font = &df;
    }
    const double left = item.rect.left() * m_sx;
    const double width = item.rect.width() * m_sx;
    double x = left;
    const Qt::Alignment h = item.alignment & Qt::AlignHorizontal_Mask;
    // With left 100, width 200 and an advance of 60, right alignment starts at 240 and centring at
    // 170. Other alignments start at the left edge and need no measuring.
    if (h & (Qt::AlignRight | Qt::AlignHCenter)) {
        const double advance = m_fonts.advance(df, line);
        x = (h & Qt::AlignRight) ? left + width - advance : left + (width - advance) / 2;
    }
    const double y0 = top * m_sy;
    const double frame = height * m_sy;
    // In a frame of 50 pixels with ascent 20 and descent 6, the baseline lies 20, 44 or 32 pixels
    // below y0 for top, bottom and centre; centred text then has 12 pixels free on either side.
    double baseline = y0 + df.metrics.ascent();
    const Qt::Alignment v = item.alignment & Qt::AlignVertical_Mask;
    if (v & Qt::AlignBottom)
        baseline = y0 + frame - df.metrics.descent();
    else if (v & Qt::AlignVCenter)
        baseline = y0 + (frame + df.metrics.ascent() - df.metrics.descent()) / 2;
    m_painter.drawText(QPointF(x, baseline), line);
}

// The reference points into a hash and holds only until the next insertion there. A picture that
// fails to decode is cached as a null image and not tried again; embedded bytes win over a file
// name.
const QImage& ReportPagePainter::picture(const PageItem& item)
{
    // One decoded image per picture and run, so a PDF embeds a logo once however many
    // pages show it.
    if (!item.imageData.isEmpty()) {
        auto found = m_blobs.find(item.imageData);
        if (found == m_blobs.end())
            found = m_blobs.insert(item.imageData, QImage::fromData(item.imageData));
        return found.value();
    }
    auto found = m_files.find(item.imageFile);
    if (found == m_files.end())
        found = m_files.insert(item.imageFile, QImage(item.imageFile));
    return found.value();
}

void ReportPagePainter::image(const PageItem& item)
{
    const QImage& img = picture(item);
    if (img.isNull())
        return;
    QRectF target(item.rect.left() * m_sx, item.rect.top() * m_sy, item.rect.width() * m_sx, item.rect.height() * m_sy);
    // A picture of 120 x 40 in a frame of 300 x 120 pixels becomes 300 x 100, centred with 10
    // pixels above and below. Any other fit stretches it to the frame.
    if (item.imageFit == ImageFit::Proportional) {
        const QSizeF fitted = QSizeF(img.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    m_painter.drawImage(target, img);
}

void ReportPagePainter::barcode(const PageItem& item)
{
    const BarcodeSymbol& symbol = *item.barcode;
    if (symbol.size.isEmpty())
        return;
    QRectF area(item.rect.left() * m_sx, item.rect.top() * m_sy, item.rect.width() * m_sx, item.rect.height() * m_sy);
    double textHeight = 0;
    if (!item.text.isEmpty()) {
        textHeight = m_fonts.deviceFont(item.font).metrics.height();
        // The caption takes its height from the foot of the frame; in a frame lower than that the
        // bars get no height instead of a negative one.
        area.setHeight(std::max(0.0, area.height() - textHeight));
    }
    double sx = area.width() / symbol.size.width();
    double sy = area.height() / symbol.size.height();
    QPointF origin = area.topLeft();
    // Square symbols need one scale for both directions: 25 x 25 units in 200 x 150 pixels give 8
    // and 6, so 6 is used and the symbol moves 25 pixels right.
    if (symbol.square()) {
        sx = sy = std::min(sx, sy);
        origin += QPointF((area.width() - symbol.size.width() * sx) / 2, (area.height() - symbol.size.height() * sy) / 2);
    }
    for (const QRectF& bar : symbol.bars)
        m_painter.fillRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx, bar.height() * sy), Qt::black);
    if (textHeight > 0) {
        // text() aligns by the item, so a copy carries the caption's alignment. It expects
        // millimetres, hence the divisions by m_sy.
        PageItem caption = item;
        caption.alignment = Qt::AlignHCenter | Qt::AlignTop;
        text(caption, item.text, (area.bottom()) / m_sy, textHeight / m_sy);
    }
}
