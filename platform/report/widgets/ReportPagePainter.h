#pragma once
// Draws laid-out report pages with a QPainter on the device the layout measured
// (texts at their baselines, lines, boxes, pictures decoded once per run, bar codes as
// filled bars). Pictures that cannot be decoded are left out. Neither owns the
// painter nor the measurer. UI thread; never throws.

#include <QHash>
#include <QImage>

class QPainter;
class QtTextMeasurer;
struct PageItem;
struct ReportPage;

class ReportPagePainter final
{
public:
    ReportPagePainter(QPainter& painter, QtTextMeasurer& fonts);

    void paint(const ReportPage& page);

private:
    void text(const PageItem& item, const QString& text, double top, double height);
    void image(const PageItem& item);
    void barcode(const PageItem& item);
    const QImage& picture(const PageItem& item);

    QPainter& m_painter;
    QtTextMeasurer& m_fonts;
    double m_sx;
    double m_sy;
    const void* m_font = nullptr; // device font last set on the painter
    QHash<QString, QImage> m_files;
    QHash<QByteArray, QImage> m_blobs;
};
