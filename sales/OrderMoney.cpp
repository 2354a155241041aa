/*
 * Works out the amounts of an order from the values handed in. BaseUnitPrice undoes
 * SurchargedUnitPrice, while SpreadPercent gives the rate for the items and SpreadTarget the sum
 * they should reach. percentOf leaves rounding to centavos to its callers.
 */
#include "sales/OrderMoney.h"

#include "core/helpers/Numbers.h"

namespace {

const Money kHundred = Money::fromInt(100);

Money percentOf(Money value, Money percent)
{
    return value.mul(percent).div(kHundred);
}

} // namespace

ItemTotals CalcItemTotals(Money quantity, Money unitPrice, Money discount, QChar discountType)
{
    ItemTotals t;
    t.gross = quantity.mul(unitPrice);
    if (discountType == QLatin1Char('F'))
        t.discountAmount = discount;
    else if (discountType == QLatin1Char('P'))
        t.discountAmount = percentOf(t.gross, discount);
    if (discountType == QLatin1Char('F') || discountType == QLatin1Char('P'))
        t.valueTotItem = RoundDecimals(t.gross - t.discountAmount, 2);
    t.valueTotSDscto = t.gross;
    // A discount type other than F or P also arrives here with a zero total and so gets the gross.
    if (t.valueTotItem.isZero())
        t.valueTotItem = t.valueTotSDscto;
    return t;
}

Money SurchargedUnitPrice(Money basePrice, Money surchargePercent)
{
    if (surchargePercent <= Money())
        return basePrice;
    return basePrice + RoundDecimals(percentOf(basePrice, surchargePercent), 2);
}

// Estimates the base, then proves it by adding the surcharge again. For 10.99 at 10% the increment
// is 0.999, rounded to 1.00; the base 9.99 gives 10.99 back and is accepted.
Money BaseUnitPrice(Money unitPrice, Money surchargePercent)
{
    if (surchargePercent <= Money())
        return unitPrice;
    // The increment was rounded to centavos, so the base is the unit price less a
    // whole number of centavos; the estimate is off by one centavo at most.
    const Money estimate = unitPrice - RoundDecimals(unitPrice.mul(surchargePercent).div(kHundred + surchargePercent), 2);
    const Money cent = Money::fromUnits(100);
    for (const Money candidate : {estimate, estimate + cent, estimate - cent}) {
        if (SurchargedUnitPrice(candidate, surchargePercent) == unitPrice)
            return candidate;
    }
    return estimate;
}

Money ItemSurchargeAmount(Money quantity, Money basePrice, Money surchargePercent)
{
    return percentOf(quantity.mul(basePrice), surchargePercent);
}

Money SpreadPercent(bool fixedAmount, Money typed, Money base)
{
    if (!fixedAmount)
        return typed;
    // Keeps the division below from a zero or negative base.
    if (base <= Money())
        return Money();
    // A fixed 50.00 on a base of 800.00 gives 6.25 percent.
    return RoundDecimals(typed.mul(kHundred).div(base), 2);
}

Money SpreadTarget(bool fixedAmount, Money typed, Money productsTotal)
{
    return fixedAmount ? typed : RoundDecimals(percentOf(productsTotal, typed), 2);
}

QDate FirstDueDate(const QDate& orderDate, int instalments, int daysBetween, bool firstPaySet)
{
    if (instalments <= 0)
        return orderDate;
    if (instalments == 1 || firstPaySet)
        return orderDate.addDays(daysBetween);
    return orderDate;
}

QString PaymentDescriptionText(const QString& description, int instalments)
{
    if (instalments < 1)
        return description;
    return description + QStringLiteral("  ") + QString::number(instalments) + QLatin1Char('X');
}
