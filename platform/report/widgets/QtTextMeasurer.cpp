/*
 * Measures text in the pixels of one paint device and answers in millimetres. Both public
 * measurements first go through deviceFont, which finds or creates the font with its metrics;
 * widths then pass through advance, which remembers them per font.
 */
#include "platform/report/widgets/QtTextMeasurer.h"

#include <QPaintDevice>

QtTextMeasurer::QtTextMeasurer(QPaintDevice& device)
    : m_device(device)
    , m_pxPerMmX(device.logicalDpiX() / 25.4)
    , m_pxPerMmY(device.logicalDpiY() / 25.4)
{
}

const QtTextMeasurer::DeviceFont& QtTextMeasurer::deviceFont(const ReportFont& wanted)
{
    // Consecutive texts mostly share their font.
    if (m_last < m_fonts.size() && m_fonts[m_last].wanted == wanted)
        return m_fonts[m_last];
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].wanted == wanted) {
            m_last = i;
            return m_fonts[i];
        }
    QFont f(wanted.family);
    f.setPointSizeF(wanted.pointSize);
    f.setBold(wanted.bold);
    f.setItalic(wanted.italic);
    f.setUnderline(wanted.underline);
    const QFont onDevice(f, &m_device);
    // Adding a font may move the vector's elements, so a reference returned earlier holds only
    // until the next new font is asked for.
    m_fonts.push_back(DeviceFont{wanted, onDevice, QFontMetricsF(onDevice, &m_device)});
    m_last = m_fonts.size() - 1;
    return m_fonts.back();
}

double QtTextMeasurer::advance(const DeviceFont& font, const QString& text)
{
    // Bounded: a long report's amounts would otherwise all be kept.
    constexpr qsizetype kKept = 4096;
    auto& known = font.advances;
    const auto found = known.constFind(text);
    if (found != known.constEnd())
        return *found;
    if (known.size() >= kKept)
        known.clear();
    const double width = font.metrics.horizontalAdvance(text);
    known.insert(text, width);
    return width;
}

double QtTextMeasurer::textWidth(const ReportFont& font, const QString& text)
{
    // Widths are kept in pixels and converted here: at 1200 dpi a millimetre is about 47.24
    // pixels, so 472.4 pixels give 10 mm.
    return advance(deviceFont(font), text) / m_pxPerMmX;
}

double QtTextMeasurer::lineHeight(const ReportFont& font)
{
    return deviceFont(font).metrics.height() / m_pxPerMmY;
}
