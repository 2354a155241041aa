/*
 * Finds the purchase rate for the origin state and the sale rate for the destination state, then
 * leaves the arithmetic and `out` to CalcSalePriceFromRates. One form queries both rates on every
 * call; the other goes through IcmsRates::rate, which queries only for a key it does not hold.
 */
#include "core/lookups/SalePrice.h"

#include "core/lookups/BusinessLookups.h"

bool CalcSalePrice(DbConnection& connection, int figureId, const QString& originState,
                   const QString& destinationState, int purchaseFinality, const SalePriceInput& in,
                   SalePriceOutput& out)
{
    const Money purchaseRate = GetIcmsRate(connection, figureId, purchaseFinality, originState);
    const Money saleRate = GetIcmsRate(connection, figureId, 2, destinationState);
    return CalcSalePriceFromRates(in, purchaseRate, saleRate, out);
}

Money IcmsRates::rate(int figureId, int finality, const QString& state)
{
    // The slashes keep keys apart: figure 1 with finality 15 gives 1/15/SP, figure 11 with
    // finality 5 gives 11/5/SP.
    const QString key = QString::number(figureId) + QLatin1Char('/') + QString::number(finality) + QLatin1Char('/') + state;
    const auto found = m_rates.constFind(key);
    if (found != m_rates.constEnd())
        return *found;
    // A -1 can mean a failure or a finality other than 1, 2 and 15; the second is a lasting
    // answer, so it is kept.
    const Money r = GetIcmsRate(m_connection, figureId, finality, state);
    // A failed lookup is asked again next time rather than remembered.
    if (r >= Money() || (finality != 1 && finality != 2 && finality != 15))
        m_rates.insert(key, r);
    return r;
}

bool CalcSalePrice(IcmsRates& rates, int figureId, const QString& originState, const QString& destinationState,
                   int purchaseFinality, const SalePriceInput& in, SalePriceOutput& out)
{
    return CalcSalePriceFromRates(in, rates.rate(figureId, purchaseFinality, originState),
                                  rates.rate(figureId, 2, destinationState), out);
}
