#pragma once
// The sale-price suggestion of the price, purchase and order forms: the fiscal
// figure's ICMS rates for the purchase and the sale are looked up once, then the exact
// calculation of core/helpers runs. Never throws; failures end in the day log and false.

#include "core/helpers/Pricing.h"

#include <QHash>
#include <QString>

class DbConnection;

// The ICMS rates GetIcmsRate gives, asked once per figure, finality and state for as
// long as it lives: the items of one document, or one run of an import, share them.
// Holds the connection, which must outlive it; UI thread only.
class IcmsRates final
{
public:
    explicit IcmsRates(DbConnection& connection) : m_connection(connection) {}
    DbConnection& connection() const { return m_connection; }
    Money rate(int figureId, int finality, const QString& state);
    void clear() { m_rates.clear(); }

private:
    DbConnection& m_connection;
    QHash<QString, Money> m_rates;
};

// Purchase finality: 1 for an ordinary purchase, 15 for one from a simplified-regime
// supplier; the sale rate is always that of finality 2. `out` is written only on
// success.
bool CalcSalePrice(DbConnection& connection, int figureId, const QString& originState,
                   const QString& destinationState, int purchaseFinality, const SalePriceInput& in,
                   SalePriceOutput& out);
// The same with the rates taken from `rates`.
bool CalcSalePrice(IcmsRates& rates, int figureId, const QString& originState, const QString& destinationState,
                   int purchaseFinality, const SalePriceInput& in, SalePriceOutput& out);
