#pragma once
// The sale-price suggestion of the price, purchase and order forms: the fiscal
// figure's ICMS rates for the purchase and the sale are looked up once, then the exact
// calculation of core/helpers runs. Never throws; failures end in the day log and false.

#include "core/helpers/Pricing.h"

#include <QString>

class DbConnection;

// Purchase finality: 1 for an ordinary purchase, 15 for one from a simplified-regime
// supplier; the sale rate is always that of finality 2. `out` is written only on
// success.
bool CalcSalePrice(DbConnection& connection, int figureId, const QString& originState,
                   const QString& destinationState, int purchaseFinality, const SalePriceInput& in,
                   SalePriceOutput& out);
