/*
 * Converts between Money's ten-thousandths and Brazilian-style text. Formatting rounds to the
 * wanted decimals as an integer before building the digits; parsing gathers all digits into one
 * wide integer, counts those after the comma and scales once at the end.
 */
#include "core/helpers/MoneyText.h"

#include "platform/base/ScaledMath.h"

#include <algorithm>

namespace {

using scaled::Wide;

// Drops the sign, which the callers add in their own style.
QString formatScaled(Wide scaledValue, int decimals)
{
    const Wide p = scaled::pow10(decimals);
    const Wide a = scaledValue < 0 ? -scaledValue : scaledValue;
    QString text = scaled::groupedDigits(a / p);
    if (decimals > 0) {
        text += u',';
        // Padding keeps leading zeros: a remainder of 5 with two decimals becomes "05".
        text += QString::number(qint64(a % p)).rightJustified(decimals, u'0');
    }
    return text;
}

} // namespace

QString FormatCurrency(Money value)
{
    const Wide cents = scaled::divRound(value.units(), 100, Rounding::HalfUp);
    const QString text = QStringLiteral("R$") + formatScaled(cents, 2);
    // The sign comes from the rounded cents, so -0,004 shows as R$0,00 without parentheses.
    return cents < 0 ? u'(' + text + u')' : text;
}

QString FormatNumber(Money value, int decimals)
{
    decimals = std::clamp(decimals, 0, Money::Scale);
    const Wide v = scaled::divRound(value.units(), scaled::pow10(Money::Scale - decimals), Rounding::HalfUp);
    const QString text = formatScaled(v, decimals);
    return v < 0 ? u'-' + text : text;
}

std::optional<Money> ParseCurrency(const QString& input)
{
    return ParseCurrency(QStringView(input));
}

std::optional<Money> ParseCurrency(QStringView input)
{
    // The currency mark may stand anywhere; every one of them goes, and what is left
    // is read as the rest is. Without one nothing is copied: imports read thousands.
    if (input.contains(u'$')) {
        QString rest = input.toString();
        rest.remove(QStringLiteral("R$"));
        // A mark left without its R is refused. The remaining text holds no mark, so the call
        // below cannot recurse again.
        if (rest.contains(u'$'))
            return std::nullopt;
        QStringView t = QStringView(rest).trimmed();
        bool negative = false;
        if (t.startsWith(u'(') && t.endsWith(u')')) {
            negative = true;
            t = t.sliced(1, t.size() - 2).trimmed();
        }
        const std::optional<Money> v = ParseCurrency(t);
        if (!v)
            return v;
        return negative ? -*v : *v;
    }
    QStringView t = input.trimmed();
    bool negative = false;
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.sliced(1, t.size() - 2).trimmed();
    }
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        if (t.startsWith(u'-'))
            negative = !negative;
        t = t.sliced(1).trimmed();
    }

    Wide n = 0;
    int fracDigits = 0;
    bool inFraction = false;
    bool anyDigit = false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            anyDigit = true;
            n = n * 10 + (u - u'0');
            if (inFraction)
                ++fracDigits;
            // Stops long input before the wide integer can overflow; the exact Money range is
            // checked at the end.
            if (n > (Wide(1) << 100))
                return std::nullopt;
        } else if (u == u',' && !inFraction) {
            inFraction = true;
        } else if (u == u'.' && !inFraction) {
            // thousands point
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    // "1.234,56" gives n = 123456 with 2 fraction digits, times 100 is 12345600 units. "12,34567"
    // has 5, so 1234567 is divided by 10 and rounds to 123457 units.
    const Wide units = fracDigits <= Money::Scale
        ? n * scaled::pow10(Money::Scale - fracDigits)
        : scaled::divRound(n, scaled::pow10(fracDigits - Money::Scale), Rounding::HalfEven);
    const Wide signedUnits = negative ? -units : units;
    if (!scaled::fitsInt64(signedUnits))
        return std::nullopt;
    return Money::fromUnits(std::int64_t(signedUnits));
}
