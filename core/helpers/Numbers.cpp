/*
 * Rewrites date texts into the layouts that SQL and the screens use, and does day differences,
 * amount parsing, cutting and rounding on Money. FormatDateSQL has two routes: kinds S, V and R
 * check digits and separators and then move characters by position, while the other kinds parse a
 * real calendar date first. Both routes end in notADate when the text does not fit.
 */
#include "core/helpers/Numbers.h"

#include "core/helpers/HelperError.h"
#include "core/helpers/MoneyText.h"
#include "core/helpers/TextLayout.h"

namespace {

[[noreturn]] void notADate(const QString& text)
{
    throw HelperError(HelperError::Kind::Conversion, QStringLiteral("'%1' não é uma data válida").arg(text));
}

bool digitsAt(const QString& t, std::initializer_list<int> positions)
{
    for (int i : positions) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// ddmmyyyy, characters moved by position: only their kind is checked.
void requireCompactDate(const QString& t)
{
    // The size is tested first, so digitsAt never reads past the end of a short text.
    if (t.size() != 8 || !digitsAt(t, {0, 1, 2, 3, 4, 5, 6, 7}))
        notADate(t);
}

// dd/mm/yyyy, characters moved by position.
void requireSlashedDate(const QString& t)
{
    if (t.size() != 10 || t.at(2) != u'/' || t.at(5) != u'/' || !digitsAt(t, {0, 1, 3, 4, 6, 7, 8, 9}))
        notADate(t);
}

// A date in the screen's format (day/month/year, four-digit year).
QDate parseScreenDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    // The first format needs two-digit day and month; this one accepts 5/3/2024 as well.
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!d.isValid())
        notADate(text);
    return d;
}

QString quoted(const QString& s)
{
    return u'\'' + s + u'\'';
}

} // namespace

QString FormatDateSQL(const QString& dateText, const QString& kind)
{
    // Blanks do not count as empty: they go on to the checks below and throw.
    if (dateText.isEmpty())
        return QString();
    if (kind == u"S") {
        requireCompactDate(dateText);
        return quoted(dateText.mid(0, 2) + u'.' + dateText.mid(2, 2) + u'.' + dateText.mid(4, 4));
    }
    if (kind == u"V") {
        requireCompactDate(dateText);
        return dateText.mid(0, 2) + u'/' + dateText.mid(2, 2) + u'/' + dateText.mid(4, 4);
    }
    if (kind == u"R") {
        requireSlashedDate(dateText);
        return quoted(dateText.mid(6, 4) + u'.' + dateText.mid(3, 2) + u'.' + dateText.mid(0, 2));
    }
    const QDate d = parseScreenDate(dateText);
    if (kind.isEmpty())
        return quoted(d.toString(QStringLiteral("dd.MM.yyyy")));
    if (kind == u"T")
        return d.toString(QStringLiteral("ddMMyyyy"));
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

Money DateDiffDays(const QDateTime& date1, const QDateTime& date2)
{
    constexpr qint64 msPerDay = 86400000;
    const qint64 days = date2.date().toJulianDay() - date1.date().toJulianDay();
    // Days and time of day join in milliseconds before the division, so from the 1st at 18:00 to
    // the 3rd at 06:00 is 1.5 days and gives 1.
    const qint64 ms = days * msPerDay + (date2.time().msecsSinceStartOfDay() - date1.time().msecsSinceStartOfDay());
    return Money::fromInt(ms / msPerDay);
}

Money TextToCurrency(const QString& text, Money defaultValue)
{
    return ParseCurrency(text).value_or(defaultValue);
}

Money TruncDecimals(Money value, int decimals)
{
    return value.rounded(decimals, Rounding::Truncate);
}

Money RoundDecimals(Money value, int decimals)
{
    // A half goes to the even neighbour: at two decimals 2.345 gives 2.34 and 2.355 gives 2.36.
    return value.rounded(decimals, Rounding::HalfEven);
}

bool IsInteger(const QString& text)
{
    bool ok = false;
    // The parsed number is dropped because ok alone answers; an empty text or 2147483648 leaves it
    // false.
    text.toInt(&ok, 10);
    return ok;
}
