/*
 * Turns a typed code into an integer key, or into nothing when it cannot be one.
 */
#include "reports/ReportFilters.h"

#include <limits>

std::optional<int> ReportCode(const QString& text)
{
    const QString t = text.trimmed();
    // Ten digits fit a qlonglong, so the range check below sees the true value.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qlonglong v = t.toLongLong();
    if (v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}
