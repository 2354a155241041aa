/*
 * Turns field values into display text. FormatValue picks a formatter by the value's kind, and
 * numbers and dates with an empty format get the plain texts at the end. Most numbers pass through
 * Money to formatDigits, which takes the parsed format from a per-thread cache, chooses a section
 * by sign, asks a callback for digits rounded to that section's decimals and hands them to layout.
 * Dates go another way: FormatDateTime reads its format letter by letter on each call.
 */
#include "platform/dataset/DisplayFormat.h"

#include "platform/dataset/ValueOps.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

namespace DisplayFormat {

namespace {

// One parsed section. For "R$ #,##0.00" the prefix is "R$ ", minIntDigits is 1, both decimal
// counts are 2 and grouping is on; for "0.0#" minDecimals is 1 and maxDecimals 2.
struct NumberPattern {
    QString prefix;
    QString suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

// Splits "a;b;c" at semicolons outside quotes.
QStringList sections(const QString& format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            // Quotes stay in the text, since parsePattern needs them to tell literals from
            // placeholders.
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last section is added even when empty, so the list has at least one entry and
    // formatDigits can read patterns[0].
    out << cur;
    return out;
}

// Collects literals in a buffer that becomes the prefix at the first placeholder, point or comma,
// and the suffix at the end. A section without placeholders, such as "zero", ends up whole in the
// prefix.
NumberPattern parsePattern(const QString& section)
{
    NumberPattern p;
    bool seenPlaceholder = false;
    bool inDecimals = false;
    QString literal;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (placeholder || c == QLatin1Char('.') || (c == QLatin1Char(',') && !inDecimals)) {
            if (!seenPlaceholder) {
                p.prefix = literal;
                seenPlaceholder = true;
            }
            // Text between placeholders is dropped here; only what follows the last one survives
            // as the suffix.
            literal.clear();
            if (c == QLatin1Char('.')) {
                inDecimals = true;
            } else if (c == QLatin1Char(',')) {
                p.grouping = true;
            } else if (inDecimals) {
                ++p.maxDecimals;
                if (c == QLatin1Char('0'))
                    p.minDecimals = p.maxDecimals;
            } else if (c == QLatin1Char('0')) {
                ++p.minIntDigits;
            }
            continue;
        }
        literal += c;
    }
    if (seenPlaceholder)
        p.suffix = literal;
    else
        p.prefix = literal;
    return p;
}

// Lays out a non-negative number given as its integer digits and decimal digits
// (already rounded to maxDecimals).
QString layout(const NumberPattern& p, QString intDigits, QString decDigits)
{
    while (decDigits.size() > p.minDecimals && decDigits.endsWith(QLatin1Char('0')))
        decDigits.chop(1);
    while (intDigits.size() > 1 && intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);
    // A format without a 0 before the point, such as "#.##", shows 0.5 as ",5".
    if (intDigits == QLatin1String("0") && p.minIntDigits == 0)
        intDigits.clear();
    while (intDigits.size() < p.minIntDigits)
        intDigits.prepend(QLatin1Char('0'));
    if (p.grouping) {
        // Works from the right, so an inserted point does not shift the positions still to come:
        // "1234567" gets one at 4, then at 1, giving "1.234.567".
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, QLatin1Char('.'));
    }
    QString out = p.prefix + intDigits;
    if (!decDigits.isEmpty())
        out += QLatin1Char(',') + decDigits;
    return out + p.suffix;
}

// Chooses the section for the value's sign; `negativeSection` tells whether the
// negative sign is part of the chosen section (so no "-" is added).
int chooseSection(const QStringList& secs, bool negative, bool zero, bool& negativeSection)
{
    negativeSection = false;
    if (zero && secs.size() >= 3 && !secs[2].isEmpty())
        return 2;
    // An empty section counts as absent: "0.00;;zero" shows negatives through the first section
    // with a "-" in front.
    if (negative && secs.size() >= 2 && !secs[1].isEmpty()) {
        negativeSection = true;
        return 1;
    }
    return 0;
}

struct ParsedFormat {
    QStringList sections;
    std::vector<NumberPattern> patterns; // one per section
};

// A grid formats every cell of a column with one format: each is parsed once (per
// thread; the few formats a program uses).
const ParsedFormat& parsedFormat(const QString& format)
{
    thread_local QHash<QString, ParsedFormat> cache;
    const auto found = cache.constFind(format);
    if (found != cache.constEnd())
        return *found;
    // Keeps the cache bounded when a program builds formats at run time. The returned reference
    // holds only until a later call on this thread inserts or clears.
    if (cache.size() >= 256)
        cache.clear();
    ParsedFormat parsed;
    parsed.sections = sections(format);
    for (const QString& s : std::as_const(parsed.sections))
        parsed.patterns.push_back(parsePattern(s));
    return *cache.insert(format, std::move(parsed));
}

// The digits callback must return the integer and decimal digits of the absolute value, rounded to
// the count it is given; the sign is handled here alone.
QString formatDigits(const QString& format, bool negative, const std::function<QPair<QString, QString>(int decimals)>& digits,
                     const std::function<bool(int decimals)>& isZeroAt)
{
    const ParsedFormat& parsed = parsedFormat(format);
    // The zero section is picked on the value rounded as the first section shows it.
    const bool zero = isZeroAt(parsed.patterns[0].maxDecimals);
    bool negSection = false;
    // -0.004 under "0.00;(0.00)" rounds to zero, so it is not treated as negative and shows "0,00"
    // without parentheses.
    const int section = chooseSection(parsed.sections, negative && !zero, zero, negSection);
    const NumberPattern p = parsed.patterns[size_t(section)];
    const auto [i, d] = digits(p.maxDecimals);
    const QString body = layout(p, i, d);
    const bool showMinus = negative && !negSection && !isZeroAt(p.maxDecimals);
    return showMinus ? QLatin1Char('-') + body : body;
}

// The amount must not be negative, as a minus sign would be counted as a digit. Example: 0.05 at
// two decimals is scaled to 5, so written is 1, intDigits 1 and lead 2; text then holds "005",
// which splits into "0" and "05".
QPair<QString, QString> moneyDigits(Money abs, int decimals)
{
    // Grids call this for every amount they show: the digits are written in place.
    const int keep = std::min(decimals, Money::Scale);
    const std::int64_t scaled = abs.toScaled(keep, Rounding::HalfUp);
    char digits[24];
    const int written = int(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    const int intDigits = std::max(written - keep, 1);
    char text[24 + Money::Scale];
    const int lead = intDigits + keep - written; // zeros before the digits written
    std::fill(text, text + lead, '0');
    std::copy(digits, digits + written, text + lead);
    QString decPart = QString::fromLatin1(text + intDigits, keep);
    if (decimals > keep)
        decPart.append(QString(decimals - keep, QLatin1Char('0')));
    return {QString::fromLatin1(text, intDigits), decPart};
}

QString monthName(int m, bool longName)
{
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br.monthName(m, longName ? QLocale::LongFormat : QLocale::ShortFormat);
}

// QDate::dayOfWeek and QLocale::dayName both count from 1 for Monday to 7 for Sunday, so d passes
// through unchanged.
QString dayName(int d, bool longName)
{
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br.dayName(d, longName ? QLocale::LongFormat : QLocale::ShortFormat);
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatMoney(const QString& format, Money value)
{
    if (format.isEmpty())
        return MoneyText(value);
    const Money abs = value.abs();
    return formatDigits(
        format, value.isNegative(), [&](int decimals) { return moneyDigits(abs, decimals); },
        [&](int decimals) { return abs.rounded(std::min(decimals, Money::Scale)).isZero(); });
}

QString FormatFloat(const QString& format, double value)
{
    if (format.isEmpty())
        return FloatText(value);
    if (!std::isfinite(value))
        return QString::number(value);
    // Within Money's range, round through the exact decimal text of the double.
    if (std::fabs(value) < 9.0e14)
        return FormatMoney(format, Money::fromDoubleRounded(value));
    // From here the magnitude is at least 9.0e14; with four decimals it could pass what the 64-bit
    // integer in moneyDigits holds, about 9.22e14.
    const double abs = std::fabs(value);
    return formatDigits(
        format, value < 0,
        [&](int decimals) {
            const QString t = QString::number(abs, 'f', decimals);
            const qsizetype dot = t.indexOf(QLatin1Char('.'));
            return dot < 0 ? QPair<QString, QString>(t, QString()) : QPair<QString, QString>(t.left(dot), t.mid(dot + 1));
        },
        [&](int) { return abs == 0.0; });
}

QString FormatInteger(const QString& format, qlonglong value)
{
    if (format.isEmpty())
        return QString::number(value);
    return FormatMoney(format, Money::fromInt(value));
}

// Each run of one letter, in either case, is one element, and its length picks the form: for 5
// March 2024, "d/m/yy" gives "5/3/24" and "dd/mm/yyyy" gives "05/03/2024".
QString FormatDateTime(const QString& format, const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    const QString f = format;
    // Set by h and kept across separators and quoted text, so the m in "hh:mm" means minutes; d,
    // m, y, n and s clear it.
    bool lastWasHour = false;
    qsizetype i = 0;
    // Counts the letters from i on that match c, which must be lower case; the caller moves i.
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < f.size() && f.at(i + n).toLower() == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const QChar c = f.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = f.indexOf(c, i + 1);
            // Without a closing quote the rest of the format is literal, and i lands past the end,
            // which stops the loop.
            const qsizetype end = close < 0 ? f.size() : close;
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (lc == QLatin1Char('c')) {
            out += DateTimeText(value);
            ++i;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const qsizetype n = run(lc);
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += two(d.day());
            else if (n == 3)
                out += dayName(d.dayOfWeek(), false);
            else
                out += dayName(d.dayOfWeek(), true);
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('m')) {
            const qsizetype n = run(lc);
            if (lastWasHour && n <= 2)
                out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            else if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += two(d.month());
            else if (n == 3)
                out += monthName(d.month(), false);
            else
                out += monthName(d.month(), true);
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const qsizetype n = run(lc);
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('h')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
            i += n;
            lastWasHour = true;
            continue;
        }
        if (lc == QLatin1Char('n')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('s')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(t.second()) : two(t.second());
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('z')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString FormatValue(const QString& format, const QVariant& value)
{
    using ValueOps::Kind;
    switch (ValueOps::KindOf(value)) {
    case Kind::Null:
        return QString();
    case Kind::Money:
        return FormatMoney(format, value.value<Money>());
    case Kind::Float:
        return FormatFloat(format, value.toDouble());
    case Kind::Int:
        return FormatInteger(format, value.toLongLong());
    case Kind::Date:
        return format.isEmpty() ? DateText(value.toDate()) : FormatDateTime(format, QDateTime(value.toDate(), QTime(0, 0)));
    case Kind::Time:
        // FormatDateTime returns empty text for an invalid date and time, so the time is joined to
        // a fixed valid date, which shows only if the format asks for a date.
        return format.isEmpty() ? TimeText(value.toTime()) : FormatDateTime(format, QDateTime(QDate(1899, 12, 30), value.toTime()));
    case Kind::DateTime:
        return format.isEmpty() ? DateTimeText(value.toDateTime()) : FormatDateTime(format, value.toDateTime());
    default:
        return value.toString();
    }
}

// Relies on toPlain writing the decimals after a point: "12.5000" becomes "12,5", and "3.0000"
// loses its point too. Without that point, the zeros of a whole number such as 100 would be cut as
// well.
QString MoneyText(Money value)
{
    QString t = value.toPlain(Money::Scale);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

// Fifteen digits hide binary noise, so 0.1 + 0.2 shows as "0,3". Very large values come out with
// an exponent, as 1e20 does.
QString FloatText(double value)
{
    QString t = QString::number(value, 'g', 15);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QString DateText(const QDate& d)
{
    // toString reads Qt's own letters, where MM is the month and mm the minutes, unlike the
    // notation FormatDateTime parses.
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString TimeText(const QTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString DateTimeText(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    // Only an exact midnight drops the time; one millisecond later the text ends in " 00:00:00".
    if (dt.time() == QTime(0, 0))
        return DateText(dt.date());
    return DateText(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
}

} // namespace DisplayFormat
