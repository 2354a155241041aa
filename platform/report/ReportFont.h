#pragma once
// A font as a report declares it: family, size in points and style. Plain value type
// of the QtCore side; the painting side turns it into a device font.

#include <QString>

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    ReportFont withSize(double size) const
    {
        ReportFont f = *this;
        f.pointSize = size;
        return f;
    }
    ReportFont withBold(bool on = true) const
    {
        ReportFont f = *this;
        f.bold = on;
        return f;
    }
    bool operator==(const ReportFont&) const = default;
};
