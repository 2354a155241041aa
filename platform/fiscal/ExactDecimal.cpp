/*
 * Reads decimal text into a whole number of units plus a scale, and writes it back with a chosen
 * number of places. "12.34" becomes 1234 with scale 2. Nothing is rounded here except in toMoney;
 * what does not fit is answered with nullopt.
 */
#include "platform/fiscal/ExactDecimal.h"

#include <limits>

namespace {

constexpr std::int64_t Pow10(int n)
{
    std::int64_t v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

} // namespace

std::optional<ExactDecimal> ExactDecimal::parse(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    std::int64_t units = 0;
    // -1 means no point seen yet; from the point on it counts the places.
    int scale = -1;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (scale >= 0)
                return std::nullopt;
            scale = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        if (scale >= 0 && ++scale > MaxScale)
            return std::nullopt;
        // Leaves room for any next digit: the largest units let through, 922337203685477579, gives
        // at most 9223372036854775799.
        if (units > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
            return std::nullopt;
        units = units * 10 + c.digitValue();
        digits = true;
    }
    if (!digits)
        return std::nullopt;
    return ExactDecimal(negative ? -units : units, scale < 0 ? 0 : scale);
}

std::optional<QString> ExactDecimal::toText(int decimals) const
{
    std::int64_t units = m_units;
    if (decimals < m_scale) {
        // 123400 with scale 4 asked for 2 places: cut is 100, the remainder 0, the result 1234.
        const std::int64_t cut = Pow10(m_scale - decimals);
        if (units % cut != 0)
            return std::nullopt;
        units /= cut;
    } else if (decimals > m_scale) {
        const std::int64_t grow = Pow10(decimals - m_scale);
        if (units > std::numeric_limits<std::int64_t>::max() / grow || units < std::numeric_limits<std::int64_t>::min() / grow)
            return std::nullopt;
        units *= grow;
    }
    const bool negative = units < 0;
    QString digits = QString::number(negative ? -units : units);
    if (decimals > 0) {
        // Keeps a digit before the point: 5 with 2 places becomes "005", then "0.05".
        if (digits.size() <= decimals)
            digits = QString(decimals - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

Money ExactDecimal::toMoney(Rounding r) const
{
    return Money::fromScaled(m_units, m_scale, r);
}

// Compares at the larger scale, so 1.5 equals 1.50. The side already at that scale always has a
// text; if the other overflows while growing, the two differ.
bool ExactDecimal::operator==(const ExactDecimal& o) const
{
    const int scale = m_scale > o.m_scale ? m_scale : o.m_scale;
    return toText(scale) == o.toText(scale);
}
