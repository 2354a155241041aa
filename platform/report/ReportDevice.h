#pragma once
// Where a report goes: "Screen" (the preview), "Printer" or "PDF" (a file). Rules of a
// report may ask which one it is being laid out for.

#include <QString>

enum class ReportDevice { Screen, Printer, Pdf };

inline QString ReportDeviceName(ReportDevice device)
{
    switch (device) {
    case ReportDevice::Screen:
        return QStringLiteral("Screen");
    case ReportDevice::Printer:
        return QStringLiteral("Printer");
    case ReportDevice::Pdf:
        return QStringLiteral("PDF");
    }
    return QString();
}
