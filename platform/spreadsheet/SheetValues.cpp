/*
 * Turns raw cell content into SheetCell values and texts, with one path for numbers and dates.
 * MakeDateTimeCell folds a date and time into a serial number and hands it to MakeNumberCell,
 * which splits it again, so serialDays and serialDate must stay inverses of each other. A number
 * that yields no date drops through to the plain branch. SheetCodeText later works on the number
 * text a cell keeps, not on its display text.
 */
#include "platform/spreadsheet/SheetValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86400000;

// The day a serial number names. In the 1900 system the file counts a 29 February
// 1900 that never was (serial 60), so the days before it sit one off.
QDate serialDate(qint64 days, bool date1904)
{
    // Serial 59 gives 28 February 1900 and 61 gives 1 March; in the 1900 system 60, 0 and negative
    // serials leave d null.
    QDate d;
    if (date1904)
        d = QDate(1904, 1, 1).addDays(days);
    else if (days >= 1 && days < 60)
        d = QDate(1899, 12, 31).addDays(days);
    else if (days > 60)
        d = QDate(1899, 12, 30).addDays(days);
    return d.isValid() && d.year() <= 9999 ? d : QDate();
}

qint64 serialDays(const QDate& date, bool date1904)
{
    if (date1904)
        return QDate(1904, 1, 1).daysTo(date);
    // Counting from 30 December 1899 is right from 1 March 1900 (61) on; 28 February counts 60 and
    // is moved back to 59, which serialDate reads as the same day.
    const qint64 d = QDate(1899, 12, 30).daysTo(date);
    return d <= 60 ? d - 1 : d;
}

QString shortest(double value)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Up to 15 digits, no sign but a minus, no leading zero, no point or exponent.
bool isPlainWhole(const QString& s)
{
    const qsizetype start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = s.size() - start;
    if (digits < 1 || digits > 15 || (digits > 1 && s[start] == u'0') || (start == 1 && s == QLatin1String("-0")))
        return false;
    for (qsizetype i = start; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return true;
}

const QString kDate = QStringLiteral("dd/MM/yyyy");
const QString kTime = QStringLiteral("HH:mm:ss");

} // namespace

QString FormatSheetNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    if (std::fabs(value) < 1e15 && std::floor(value) == value)
        return QString::number(qint64(value));
    // to_chars rather than printf: the process locale may well be pt_BR already.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    const QLatin1StringView written(buf, r.ptr - buf);
    const qsizetype e = written.indexOf(QLatin1Char('e'));
    QString mantissa = QString(e < 0 ? written : written.first(e));
    mantissa.replace(QLatin1Char('.'), QLatin1Char(','));
    if (e < 0)
        return mantissa;
    // to_chars writes a sign and at least two exponent digits, so 1e-07 and 1.5e+20 pass through
    // an int to end in E-7 and E20.
    const int exponent = QString(written.sliced(e + 1)).toInt();
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

QString SheetCodeText(const SheetCell& cell, const QList<int>& lengths)
{
    if (!cell.isNumeric())
        return cell.text;
    bool ok = false;
    const double v = cell.number.toDouble(&ok);
    if (!ok || v < 0 || v >= 1e15 || std::floor(v) != v)
        return cell.text;
    const QString digits = QString::number(qint64(v));
    int width = -1;
    for (int l : lengths) {
        if (l >= digits.size() && (width < 0 || l < width))
            width = l;
    }
    return width < 0 ? digits : digits.rightJustified(width, QLatin1Char('0'));
}

int SheetColumnIndex(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int column = 0;
    for (QChar c : letters) {
        const char16_t u = QChar::toUpper(c.unicode());
        if (u < u'A' || u > u'Z')
            return -1;
        // Base 26 with digits 1 to 26 and no zero: AB gives 1, then 1 * 26 + 2 = 28, so index 27.
        // ZZZ gives 18277, past the format's last column.
        column = column * 26 + (u - u'A' + 1);
    }
    return column - 1;
}

QString SheetColumnName(int column)
{
    QString name;
    // The n - 1 makes up for the missing zero digit: column 27 starts at n = 28 and gives B, then
    // n = 1 gives A. Column -1 gives an empty name.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

SheetCell MakeTextCell(const QString& text)
{
    SheetCell c;
    c.text = text.trimmed();
    if (!c.text.isEmpty()) {
        c.kind = SheetValueKind::Text;
        c.value = c.text;
    }
    return c;
}

SheetCell MakeBooleanCell(bool value)
{
    SheetCell c;
    c.kind = SheetValueKind::Boolean;
    c.text = value ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
    c.value = value;
    return c;
}

SheetCell MakeErrorCell(const QString& written)
{
    SheetCell c;
    c.kind = SheetValueKind::Error;
    c.text = written.trimmed();
    return c;
}

SheetCell MakeNumberCell(double value, NumberFormatStyle style, bool date1904, const QString& stored)
{
    SheetCell c;
    c.number = stored.isEmpty() ? shortest(value) : stored;
    // The bound lies just above the serial of 31 December 9999 (2958465) and keeps the millisecond
    // count well inside qint64; serialDate makes the exact cut.
    if (style != NumberFormatStyle::Plain && std::isfinite(value) && value >= 0 && value < 3e6) {
        // Rounding to whole milliseconds comes before the split, so a value a hair under 3 becomes
        // day 3 at midnight and not day 2 with a time past its end.
        const qint64 total = std::llround(value * double(MsPerDay));
        const qint64 days = total / MsPerDay;
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(total % MsPerDay));
        // Day 0 has no date in the 1900 system, so 0.5 becomes 12:00:00 under a date style too,
        // while 0 is a time only under Time. In the 1904 system day 0 is a real date.
        if (days == 0 && (style == NumberFormatStyle::Time || (!date1904 && total > 0))) {
            c.kind = SheetValueKind::Time;
            c.value = time;
            c.text = time.toString(kTime);
            return c;
        }
        const QDate date = serialDate(days, date1904);
        if (date.isValid()) {
            if (total % MsPerDay == 0) {
                c.kind = SheetValueKind::Date;
                c.value = date;
                c.text = date.toString(kDate);
            } else {
                const QDateTime at(date, time);
                c.kind = SheetValueKind::DateTime;
                c.value = at;
                // Written from its parts: a time that a daylight-saving change skips
                // must still read as the sheet shows it.
                c.text = date.toString(kDate) + QLatin1Char(' ') + time.toString(kTime);
            }
            return c;
        }
    }
    c.kind = SheetValueKind::Number;
    c.value = value;
    // Most cells hold whole numbers already written the way the import reads them.
    if (isPlainWhole(c.number))
        c.text = c.number;
    else
        c.text = FormatSheetNumber(value);
    return c;
}

SheetCell MakeDateTimeCell(const QDate& date, const QTime& time, bool hasDate, bool hasTime, bool date1904)
{
    // An absent or invalid part counts as 0. The error of the division is far below the half
    // millisecond that MakeNumberCell's rounding absorbs, so the time comes back unchanged.
    const double days = hasDate && date.isValid() ? double(serialDays(date, date1904)) : 0.0;
    const double fraction = hasTime && time.isValid() ? double(time.msecsSinceStartOfDay()) / double(MsPerDay) : 0.0;
    const NumberFormatStyle style = hasDate && hasTime ? NumberFormatStyle::DateTime
                                    : hasTime          ? NumberFormatStyle::Time
                                                       : NumberFormatStyle::Date;
    return MakeNumberCell(days + fraction, style, date1904);
}
