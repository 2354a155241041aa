#include "sales/presale/PreSaleMoney.h"

#include "core/helpers/Numbers.h"

namespace {

using Int128 = __int128;

const Money kHundred = Money::fromInt(100);

// numerator / denominator (denominator > 0) to a whole number by ABNT NBR 5891 on
// the exact quotient.
Int128 roundAbnt(Int128 numerator, Int128 denominator)
{
    const bool negative = numerator < 0;
    if (negative)
        numerator = -numerator;
    Int128 quotient = numerator / denominator;
    const Int128 twice = (numerator % denominator) * 2;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        ++quotient;
    return negative ? -quotient : quotient;
}

Money clamp(Money value, Money low, Money high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

Money AbntPercentOf(Money value, Money percent)
{
    // value and percent carry four decimals each: their product is in 10^-8, the
    // percentage divides by 100, and centavos are 10^-2, so the centavos are the
    // product over 10^8.
    const Int128 product = Int128(value.units()) * Int128(percent.units());
    const Int128 centavos = roundAbnt(product, Int128(100000000));
    return Money::fromUnits(std::int64_t(centavos * 100));
}

Money PreSaleDiscountPercent(bool fixedAmount, Money typed, Money saleTotal)
{
    if (!fixedAmount)
        return typed;
    if (saleTotal <= Money())
        return Money();
    return RoundDecimals(typed.mul(kHundred, Rounding::HalfEven).div(saleTotal, Rounding::HalfEven), 2);
}

QList<Money> SpreadPreSaleDiscount(const QList<Money>& itemTotals, Money discount, Money percent)
{
    QList<Money> shares;
    shares.reserve(itemTotals.size());
    Money given;
    for (const Money total : itemTotals) {
        const Money share = clamp(AbntPercentOf(total, percent), Money(), total.isNegative() ? Money() : total);
        shares.append(share);
        given += share;
    }
    // The difference, short or over, is taken from the last item back to the first.
    Money left = discount - given;
    for (qsizetype i = shares.size() - 1; i >= 0 && !left.isZero(); --i) {
        const Money total = itemTotals[i].isNegative() ? Money() : itemTotals[i];
        const Money wanted = clamp(shares[i] + left, Money(), total);
        left -= wanted - shares[i];
        shares[i] = wanted;
    }
    return shares;
}

QList<Instalment> PreSaleReceivables(const PreSalePaymentRow& row, const QDate& saleDate)
{
    const Money value = row.value - row.change;
    if (value <= Money())
        return {};
    return SplitInstalments(value, saleDate.addDays(row.terms.daysBetween), row.terms);
}

std::optional<int> PromotionCouponCount(Money total, const QString& promotionParameter)
{
    const QString text = promotionParameter.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Money> amount = Money::parse(text);
    if (!amount || *amount <= Money())
        return std::nullopt;
    if (total <= Money())
        return 0;
    return int(total.units() / amount->units());
}
