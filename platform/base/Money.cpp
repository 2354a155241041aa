#include "platform/base/Money.h"

#include "platform/base/ScaledMath.h"

#include <cmath>

namespace {

using scaled::pow10;

std::int64_t divRound(__int128 n, __int128 d, Rounding r)
{
    return std::int64_t(scaled::divRound(n, d, r));
}

} // namespace

Money Money::fromScaled(std::int64_t value, int scale, Rounding r)
{
    if (scale <= Scale)
        return fromUnits(std::int64_t(__int128(value) * pow10(Scale - scale)));
    return fromUnits(divRound(value, pow10(scale - Scale), r));
}

std::int64_t Money::toScaled(int scale, Rounding r) const
{
    if (scale >= Scale)
        return std::int64_t(__int128(m_units) * pow10(scale - Scale));
    return divRound(m_units, pow10(Scale - scale), r);
}

Money Money::rounded(int decimals, Rounding r) const
{
    if (decimals >= Scale)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const __int128 p = pow10(Scale - decimals);
    return fromUnits(std::int64_t(__int128(divRound(m_units, p, r)) * p));
}

Money Money::mul(Money o, Rounding r) const
{
    return fromUnits(divRound(__int128(m_units) * o.m_units, UnitsPerOne, r));
}

Money Money::div(Money o, Rounding r) const
{
    if (o.m_units == 0)
        return Money();
    __int128 n = __int128(m_units) * UnitsPerOne;
    __int128 d = o.m_units;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return fromUnits(divRound(n, d, r));
}

Money Money::div(std::int64_t k, Rounding r) const
{
    if (k == 0)
        return Money();
    __int128 n = m_units;
    __int128 d = k;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return fromUnits(divRound(n, d, r));
}

Money Money::fromDoubleRounded(double v, Rounding r)
{
    // Amounts of a shop fit well within this: the eight-decimal value is worked out
    // from the double's own bits, exactly, with halves away from zero as the text
    // below rounds them, without building strings (grids and totals convert many
    // values per row).
    if (std::isfinite(v) && std::fabs(v) < 1e14) {
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(v), &exponent);   // |v| = fraction * 2^exponent
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53)); // exact, < 2^53
        const int shift = 53 - exponent;                                // |v| = mantissa / 2^shift
        const __int128 scaled = __int128(mantissa) * 100000000;         // < 2^80
        __int128 n = 0;
        if (shift <= 0) {
            n = scaled << -shift;
        } else if (shift < 100) {
            n = scaled >> shift;
            if (scaled - (n << shift) >= __int128(1) << (shift - 1))
                ++n;
        }
        return fromUnits(divRound(v < 0 ? -n : n, pow10(8 - Scale), r));
    }
    // Go through the shortest decimal text of the double so that 0.1 stays 0.1.
    const QString text = QString::number(v, 'f', 8);
    const auto parsed = parse(text);
    if (!parsed)
        return Money();
    // parse() already cut to eight decimals; round the text's extra digits properly.
    const QString t = text.trimmed();
    const bool neg = t.startsWith(QLatin1Char('-'));
    const int dot = t.indexOf(QLatin1Char('.'));
    const QString whole = t.mid(neg ? 1 : 0, dot - (neg ? 1 : 0));
    const QString frac = t.mid(dot + 1);
    __int128 n = whole.toLongLong();
    for (QChar c : frac)
        n = n * 10 + (c.unicode() - '0');
    if (neg)
        n = -n;
    return fromUnits(divRound(n, pow10(frac.size() - Scale), r));
}

std::optional<Money> Money::parse(const QString& input)
{
    QString t = input.trimmed();
    t.remove(QStringLiteral("R$"));
    t = t.trimmed();
    bool neg = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        neg = true;
        t = t.mid(1, t.size() - 2).trimmed();
        t.remove(QStringLiteral("R$"));
        t = t.trimmed();
    }
    if (t.startsWith(QLatin1Char('-'))) {
        neg = !neg;
        t = t.mid(1).trimmed();
    } else if (t.startsWith(QLatin1Char('+'))) {
        t = t.mid(1).trimmed();
    }
    if (t.isEmpty())
        return std::nullopt;
    // Decide which mark is the decimal one: the last of "," and "." when both occur;
    // a lone "," is decimal; a lone "." is decimal unless it groups thousands
    // ("1.234" with exactly three digits after each point and more than one point or
    // a comma elsewhere is grouping; a single "1.234" stays 1.234).
    const int lastComma = t.lastIndexOf(QLatin1Char(','));
    const int lastDot = t.lastIndexOf(QLatin1Char('.'));
    QChar decimalMark;
    if (lastComma >= 0 && lastDot >= 0)
        decimalMark = lastComma > lastDot ? QLatin1Char(',') : QLatin1Char('.');
    else if (lastComma >= 0)
        decimalMark = t.count(QLatin1Char(',')) == 1 ? QLatin1Char(',') : QChar();
    else if (lastDot >= 0)
        decimalMark = t.count(QLatin1Char('.')) == 1 ? QLatin1Char('.') : QChar();
    const QChar groupMark = decimalMark == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');

    __int128 n = 0;
    int fracDigits = 0;
    bool inFrac = false;
    bool anyDigit = false;
    for (QChar c : t) {
        if (c.isDigit()) {
            anyDigit = true;
            if (inFrac)
                ++fracDigits;
            n = n * 10 + (c.unicode() - '0');
            if (n > (__int128(1) << 100))
                return std::nullopt;
        } else if (!decimalMark.isNull() && c == decimalMark && !inFrac) {
            inFrac = true;
        } else if (c == groupMark || (decimalMark.isNull() && (c == QLatin1Char('.') || c == QLatin1Char(',')))) {
            if (inFrac)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (neg)
        n = -n;
    std::int64_t units;
    if (fracDigits <= Scale)
        units = std::int64_t(n * pow10(Scale - fracDigits));
    else
        units = divRound(n, pow10(fracDigits - Scale), Rounding::HalfUp);
    return fromUnits(units);
}

QString Money::toPlain(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > Scale)
        decimals = Scale;
    const std::int64_t v = toScaled(decimals, Rounding::HalfUp);
    const bool neg = v < 0;
    const unsigned long long a = neg ? (unsigned long long)(-(v + 1)) + 1 : (unsigned long long)v;
    QString digits = QString::number(a);
    if (decimals > 0) {
        while (digits.size() <= decimals)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    return neg ? QLatin1Char('-') + digits : digits;
}
