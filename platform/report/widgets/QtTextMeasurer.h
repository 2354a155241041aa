#pragma once
// Measures report texts with the fonts of the device they will be drawn on (a PDF
// writer, a printer, the preview's printer), so that lines wrap and bands grow
// exactly as they print. Hands the painter the same device fonts. Keeps a few fonts
// and their metrics, and the widths of the texts last measured in each (a report
// measures the same names and amounts over and over, on both of its passes); the
// device must outlive it. UI thread.

#include "platform/report/TextMeasurer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <vector>

class QPaintDevice;

class QtTextMeasurer final : public TextMeasurer
{
public:
    explicit QtTextMeasurer(QPaintDevice& device);

    double textWidth(const ReportFont& font, const QString& text) override;
    double lineHeight(const ReportFont& font) override;

    // Device pixels per millimetre.
    double pixelsPerMmX() const { return m_pxPerMmX; }
    double pixelsPerMmY() const { return m_pxPerMmY; }

    struct DeviceFont {
        ReportFont wanted;
        QFont font;
        QFontMetricsF metrics;
        mutable QHash<QString, double> advances; // device pixels
    };
    const DeviceFont& deviceFont(const ReportFont& font);
    // The text's advance in device pixels in that font.
    double advance(const DeviceFont& font, const QString& text);

private:
    QPaintDevice& m_device;
    double m_pxPerMmX;
    double m_pxPerMmY;
    std::vector<DeviceFont> m_fonts;
    size_t m_last = 0;
};
