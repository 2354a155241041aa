/*
 * Works out the tax columns of one sales invoice item from its total, the rates of its rule and
 * those of its product. CalcSaleItemTaxes first splits off services, which get ISS and nothing of
 * the goods' taxes; for goods it settles the ICMS base and rate from the situation, then the
 * substitution, IPI, PIS and COFINS, and last the interstate shares. SaleItemCst joins origin
 * digit and situation in the form that situationOf takes apart again. No state is kept between
 * calls.
 */
#include "invoicing/SaleItemTaxes.h"

#include "core/helpers/Numbers.h"
#include "purchasing/ItemTaxes.h"

namespace {

const Money kHundred = Money::fromInt(100);

// value x rate / 100 at four decimals, half to even.
Money percentOf(Money value, Money rate)
{
    // Multiplies before dividing, so a small rate loses no digits: 60.00 at 18 gives 1080, then
    // 10.80.
    return value.mul(rate, Rounding::HalfEven).div(kHundred, Rounding::HalfEven);
}

// value x (1 + rate / 100): the value with a margin added.
Money withMargin(Money value, Money rate)
{
    return value + percentOf(value, rate);
}

// The situation of a CST, without its origin digit ("110" -> "10").
QString situationOf(const QString& cst)
{
    const QString c = cst.trimmed();
    // A situation of two characters has no origin digit and is kept whole.
    return c.size() >= 3 ? c.right(2) : c;
}

bool oneOf(const QString& situation, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (situation == QLatin1String(c))
            return true;
    return false;
}

} // namespace

bool PisCofinsDue(const QString& incidence)
{
    const QString i = incidence.trimmed();
    return i == QLatin1String("S") || i == QLatin1String("A");
}

PisCofinsSituations SalePisCofinsSituations(const QString& incidence, int companyPis, int companyCofins)
{
    if (!PisCofinsDue(incidence))
        return {};
    return {companyPis, companyCofins};
}

QString SaleItemCst(const QString& productOrigin, const QString& ruleSituation)
{
    const QString origin = productOrigin.trimmed().toUpper();
    QString digit = QStringLiteral("0");
    if (origin == QLatin1String("ID"))
        digit = QStringLiteral("1");
    else if (origin == QLatin1String("MI"))
        digit = QStringLiteral("2");
    return digit + ruleSituation.trimmed();
}

SaleItemTaxes CalcSaleItemTaxes(const SaleItemTaxInput& in)
{
    SaleItemTaxes r;
    const Money v = in.total;
    // Set before the service branch returns, so a service can carry a returned IPI too.
    if (in.ipiReturnPercent > Money())
        r.ipiReturn = percentOf(v, in.ipiReturnPercent);

    if (in.service) {
        // ISS on what the service costs after its discount; none of the goods' taxes.
        r.cst = QStringLiteral("040");
        r.issBase = v;
        r.issRate = in.issRate;
        r.iss = percentOf(r.issBase, r.issRate);
        return r;
    }

    r.cst = in.cst.trimmed();
    // The situation decides, whatever the origin digit in front of it.
    const QString situation = situationOf(r.cst);
    // Starting values for situations outside the cases below, such as "60"; the ICMS is then
    // computed from what the row already held.
    r.icmsBase = in.currentIcmsBase;
    r.icmsRate = in.currentIcmsRate;
    if (oneOf(situation, {"00", "10", "20"})) {
        r.icmsBase = v;
        r.icmsRate = in.ruleRate;
    }
    if (oneOf(situation, {"20", "70"})) {
        r.icmsRate = in.ruleRate;
        // With a total of 100.00 and a reduction of 40, the base is 60.00; at 18 % the ICMS is
        // 10.80.
        r.icmsBase = v - percentOf(v, in.reduction);
    }
    // Must follow the general case for "10", whose base it clears. The substitution below still
    // works from the full total.
    if (situation == QLatin1String("10") && in.ruleRate.isZero()) {
        r.icmsRate = Money();
        r.icmsBase = Money();
    }
    r.icms = RoundDecimals(percentOf(r.icmsBase, r.icmsRate), 2);

    if (oneOf(situation, {"10", "30", "70"})) {
        r.substitution = true;
        // For "70" both margin and credit start from the reduced base: 60.00 with a 50 % margin
        // gives 90.00, a debit of 16.20 and a credit of 10.80 at 18 %, so 5.40 is due.
        const bool reducedBase = situation == QLatin1String("70");
        if (!in.marginPercent)
            r.stBase = in.quantity.mul(in.margin, Rounding::HalfEven);
        else
            r.stBase = withMargin(reducedBase ? r.icmsBase : v, in.margin);
        r.mva = in.margin;
        r.stDebitRate = in.stDebitRate;
        r.stDebit = percentOf(r.stBase, r.stDebitRate);
        r.stCreditRate = in.stCreditRate;
        r.stCredit = percentOf(reducedBase ? r.icmsBase : v, r.stCreditRate);
        r.st = r.stDebit - r.stCredit;
    }

    r.ipiRate = in.ipiRate;
    r.ipi = percentOf(v, in.ipiRate);

    r.pisCofins = in.pisCofinsDue;
    if (r.pisCofins) {
        r.pisRate = in.pisRate;
        r.pis = percentOf(in.grossProfit > Money() ? in.grossProfit : v, r.pisRate);
        r.cofinsRate = in.cofinsRate;
        r.cofins = percentOf(v, r.cofinsRate);
    }

    const InterstateShares shares = CalcInterstateShares(v, in.reduction, in.fcpRate, in.destinationRate,
                                                         in.interstateRate, in.destinationShare);
    r.ufBase = shares.base;
    r.fcp = shares.fcp;
    r.destinationIcms = shares.destination;
    r.originIcms = shares.origin;
    return r;
}
