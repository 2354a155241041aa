/*
 * Works out an item's ICMS, substitution tax, interstate shares and per-unit costs from values
 * passed in, keeping no state between calls. The three calculations are independent, and the
 * caller stores their results.
 */
#include "purchasing/ItemTaxes.h"

namespace {

const Money kHundred = Money::fromInt(100);

// value x rate / 100 at four decimals, half to even.
Money percentOf(Money value, Money rate)
{
    return value.mul(rate, Rounding::HalfEven).div(kHundred, Rounding::HalfEven);
}

bool oneOf(const QString& cst, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (cst == QLatin1String(c))
            return true;
    return false;
}

} // namespace

ItemIcms CalcItemIcms(const ItemIcmsInput& in)
{
    ItemIcms r;
    r.rate = in.rate;
    const Money s = in.itemTotal + in.expenses + in.freight - in.discount;
    const bool full = oneOf(in.cst, {"000", "010"});
    const bool reduced = oneOf(in.cst, {"020", "070"});
    if (full || reduced) {
        r.rate = in.ruleRate;
        // For a supplier outside the Simples, CST 020 with S 1000, reduction 40 and rate 18 gives
        // base 600 and value 108.
        const Money base = reduced ? s - percentOf(s, in.reduction) : s;
        if (!in.supplierNotSimples)
            r.base = s;
        else
            r.base = r.rate > Money() ? base : Money();
    }
    // Must follow the block above, which gives a Simples supplier the base S even at rate 0.
    if (oneOf(in.cst, {"010", "070"}) && in.ruleRate.isZero()) {
        r.rate = Money();
        r.base = Money();
    }
    // A forced rate changes the value alone: base 100 at rate 18, forced to 12, gives value 12
    // while the rate stays 18.
    r.value = percentOf(r.base, in.forcedRate > Money() ? in.forcedRate : r.rate);

    if (oneOf(in.cst, {"010", "030", "070"})) {
        r.substitution = true;
        r.mva = in.mva;
        r.stDebitRate = in.stDebitRate;
        // Debit is taken on the ST base, credit on the item total: 1400 at 18 less 1000 at 12 is
        // 252 - 120 = 132.
        r.stDebit = percentOf(in.stBase, r.stDebitRate);
        r.stCreditRate = in.stCreditRate;
        r.stCredit = percentOf(in.itemTotal, r.stCreditRate);
        r.st = r.stDebit - r.stCredit;
    }
    return r;
}

InterstateShares CalcInterstateShares(Money itemTotal, Money reduction, Money fcpRate, Money destinationRate,
                                      Money interstateRate, Money destinationSharePercent)
{
    InterstateShares r;
    r.base = itemTotal - percentOf(itemTotal, reduction);
    r.fcp = percentOf(r.base, fcpRate);
    // Base 1000 with rates 18 and 12 gives 0.06 and a spread of 60; a destination share of 40
    // splits it into 24 and 36.
    const Money difference = (destinationRate - interstateRate).div(kHundred, Rounding::HalfEven);
    const Money share = destinationSharePercent.div(kHundred, Rounding::HalfEven);
    const Money spread = r.base.mul(difference, Rounding::HalfEven);
    r.destination = spread.mul(share, Rounding::HalfEven);
    r.origin = spread.mul(Money::fromInt(1) - share, Rounding::HalfEven);
    return r;
}

ItemCosts UnitItemCosts(int typeIndex, const ItemCosts& item, Money quantity, Money unitCost)
{
    ItemCosts r;
    // Zero and negative costs give 0. A cost of 30 over quantity 12 is 2.5 per unit; as a
    // percentage, 5 on a unit cost of 20 is 1.
    const auto unit = [&](Money cost) {
        if (cost <= Money())
            return Money();
        if (typeIndex == 0)
            return quantity.isZero() ? Money() : cost.div(quantity, Rounding::HalfEven);
        if (typeIndex == 1)
            return percentOf(unitCost, cost);
        return Money();
    };
    r.discount = unit(item.discount);
    r.freight = unit(item.freight);
    r.expenses = unit(item.expenses);
    r.st = unit(item.st);
    r.entryIpi = unit(item.entryIpi);
    return r;
}
