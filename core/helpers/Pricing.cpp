/*
 * Computes discounts, margins and suggested sale prices on the integer units of Money. Products
 * are formed in Wide and divided once with half-even rounding, so intermediate values keep their
 * full precision. Inside CalcSalePriceFromRates, the helpers toMoney and percentOf report trouble
 * by throwing CalcFailure, which is caught there and becomes a log line and a false result. The
 * margin function throws HelperError to its caller instead.
 */
#include "core/helpers/Pricing.h"

#include "core/base/DayLog.h"
#include "core/helpers/HelperError.h"
#include "platform/base/ScaledMath.h"

namespace {

using scaled::Wide;

constexpr Wide unitsPerOne = Money::UnitsPerOne;
const Money hundred = Money::fromInt(100);

// Thrown inside the calculation only; CalcSalePriceFromRates turns it into its log line.
struct CalcFailure {
    // Points at a string literal, so the text is still valid when the handler reads it.
    const char16_t* reason;
};

// The range is tested while the value is still Wide, because narrowing first would lose the
// evidence of an overflow.
Money toMoney(Wide units)
{
    if (!scaled::fitsInt64(units))
        throw CalcFailure{u"valor fora da faixa"};
    return Money::fromUnits(std::int64_t(units));
}

// a x 100 / divisor, all in Money units.
Money percentOf(Money a, Money divisor)
{
    if (divisor.isZero())
        throw CalcFailure{u"divisão por zero"};
    // Both operands carry the same scale, which cancels out, so unitsPerOne is multiplied in to
    // get Money units back: 80 over a divisor of 64 gives 125.
    return toMoney(scaled::divRound(Wide(a.units()) * 100 * unitsPerOne, divisor.units(), Rounding::HalfEven));
}

} // namespace

Money DiscountValue(QStringView kind, Money entered, Money total)
{
    if (kind != u"P")
        return entered;
    // entered x total is at eight decimals; / 100 and down to two decimals in one step.
    const Wide product = Wide(entered.units()) * total.units();
    // For 10 % of 50.00 the product is 100000 x 500000; divided by 10^8 it is 500 centavos, and x
    // 100 makes 50000 units, or 5.00.
    const Wide cents = scaled::divRound(product, unitsPerOne * unitsPerOne, Rounding::HalfEven);
    return Money::fromUnits(std::int64_t(cents * 100));
}

Money CalcProfitMargin(Money netCost, Money netSaleValue, Money salePrice)
{
    if (salePrice.isZero())
        throw HelperError(HelperError::Kind::Division, QStringLiteral("Divisão por zero"));
    // Widened before subtracting, so two amounts of opposite sign cannot overflow.
    const Wide diff = Wide(netSaleValue.units()) - netCost.units();
    const Wide v = scaled::divRound(diff * 100 * unitsPerOne, salePrice.units(), Rounding::HalfEven);
    if (!scaled::fitsInt64(v))
        throw HelperError(HelperError::Kind::Range, QStringLiteral("Margem fora da faixa"));
    return Money::fromUnits(std::int64_t(v));
}

Money MarginSalePrice(Money replacementCost, Money marginPercent)
{
    // 80.00 at 25 % is 800000 x 250000 / 1000000 = 200000 units, so 20.00 is added.
    const Wide onTop = scaled::divRound(Wide(replacementCost.units()) * marginPercent.units(), 100 * unitsPerOne,
                                        Rounding::HalfEven);
    return replacementCost + Money::fromUnits(std::int64_t(onTop));
}

bool CalcSalePriceFromRates(const SalePriceInput& in, Money purchaseRate, Money saleRate, SalePriceOutput& out)
{
    // The item's own rate replaces just the rates above zero: a 0 stays 0, and a negative one
    // still signals a failed lookup below.
    if (in.forcedRate > Money()) {
        if (purchaseRate > Money())
            purchaseRate = in.forcedRate;
        if (saleRate > Money())
            saleRate = in.forcedRate;
    }
    // Tested before the supplier cost, so a failed rate gives false for a shop-issued document
    // too.
    if (purchaseRate < Money() || saleRate < Money())
        return false;
    if (in.supplierCost <= Money())
        return in.shopIsIssuer;

    try {
        const Money pisCofins = in.pisPercent + in.cofinsPercent;
        const Money credit = in.incidence == u'S' ? purchaseRate : purchaseRate + pisCofins;
        const Money saleTax = in.incidence == u'E' ? saleRate : saleRate + pisCofins;
        // Percentages taken from the sale price itself, hence a division by what remains: 18 + 10
        // + 0 + 20 leaves 52. When they add up to exactly 100, percentOf throws.
        const Money markupDivisor = hundred - (saleTax + in.expensePercent + in.ipiPercent + in.markupPercent);
        const Money zeroMarginDivisor = hundred - (saleTax + in.ipiPercent);

        // Filled locally and copied to out at the end, so a throw halfway leaves the caller's
        // values alone.
        SalePriceOutput r;
        r.replacementCost = in.supplierCost + in.freight + in.expenses + in.sourceIcms + in.entryIpi - in.bonus;
        // replacement - cost x credit / 100, from the exact product.
        const Wide creditValue = Wide(in.supplierCost.units()) * credit.units();
        // The replacement cost is scaled up to match creditValue, and the subtraction precedes the
        // single rounding. With cost 100, replacement 110 and credit 20 % the net cost is 90.
        r.netCost = toMoney(scaled::divRound(Wide(r.replacementCost.units()) * 100 * unitsPerOne - creditValue,
                                             100 * unitsPerOne, Rounding::HalfEven));
        r.markupPrice = percentOf(r.netCost, markupDivisor);
        r.zeroMarginPrice = percentOf(r.netCost, zeroMarginDivisor);
        out = r;
        return true;
    } catch (const CalcFailure& f) {
        WriteLog(QStringLiteral("Erro ao calcular preço de produto: ") + QString::fromUtf16(f.reason));
        return false;
    }
}
