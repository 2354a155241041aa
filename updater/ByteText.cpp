/*
 * Turns a byte count into short display text by scaling it in steps of 1024; a negative count is
 * shown as zero.
 */
#include "updater/ByteText.h"

#include <cmath>

QString FormatBytes(qint64 bytes, bool spaced, const QLocale& locale)
{
    static const char* const units[] = {"Byte(s)", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    const long double count = static_cast<long double>(bytes < 0 ? 0 : bytes);
    int unit = 0;
    long double power = 1;
    // 1024 is not below 1024 and stays "1024Byte(s)"; 1536 moves one unit on, becomes 1.5 and is
    // rounded to "2KB".
    while (unit < 8 && power * 1024 < count) {
        power *= 1024;
        ++unit;
    }
    const double value = static_cast<double>(count / power);
    // Whole numbers are written without grouping ("1024 Byte(s)").
    const QString number = unit < 2 ? QString::number(static_cast<qint64>(std::llround(value)))
                                    : locale.toString(value, 'f', 2);
    return number + (spaced ? QStringLiteral(" ") : QString()) + QLatin1String(units[unit]);
}
