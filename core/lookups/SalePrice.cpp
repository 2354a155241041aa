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
