/*
 * Turns row values into trimmed print text and places captions and rule-driven values on a report
 * band.
 */
#include "core/printing/ReportParts.h"

#include "platform/dataset/DisplayFormat.h"

namespace reportparts {

QString text(const QVariant& v)
{
    if (v.userType() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray()).trimmed();
    if (v.userType() == QMetaType::QDate)
        return DisplayFormat::DateText(v.toDate());
    return v.toString().trimmed();
}

// The rule keeps its own copy of the field name, so it can run long after the call.
Rule rowText(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return text(c.value(f)); };
}

ReportElement& label(ReportBand& band, const QRectF& rect, const QString& caption, const ReportFont& font)
{
    return band.addLabel(rect, caption).setFont(font);
}

void pairs(ReportBand& band, double y, const std::vector<Pair>& line)
{
    for (const Pair& p : line) {
        // Sized after decoding, so an accented letter counts once: "Endereço:" has 9 characters
        // and gets 4 + 1.6 * 9 = 18.4.
        const double captionWidth = 4 + 1.6 * QString::fromUtf8(p.caption).size();
        label(band, {p.x, y, captionWidth, 4}, QString::fromUtf8(p.caption));
        band.addLabel({p.x + captionWidth, y, p.width, 4}, QString()).setTextRule(p.rule);
    }
}

} // namespace reportparts
