#pragma once
// Small pieces the A4 reports of the windows are declared with: a value as printed
// text, a caption label, and a line of captions each followed by its value.

#include "platform/report/Report.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace reportparts {

using Rule = std::function<QString(const ReportContext&)>;

// A value as printed: bytes as UTF-8, dates as "dd/mm/yyyy", trimmed.
QString text(const QVariant& v);

// A field of the row the report walks.
Rule rowText(const char* field);

// A caption, bold unless told otherwise.
ReportElement& label(ReportBand& band, const QRectF& rect, const QString& caption,
                     const ReportFont& font = ReportFont().withBold());

struct Pair {
    const char* caption;
    double x;
    double width; // of the value
    Rule rule;
};

// A line of captions, each followed by its value.
void pairs(ReportBand& band, double y, const std::vector<Pair>& line);

} // namespace reportparts
