#pragma once
// Discounts, the real markup and the sale-price calculation of the price, purchase and
// order forms. Every step is exact on Money and rounded once, half to even, to four
// decimals; no database access and no allocation, since it runs for every item. The
// ICMS rates come from the caller (looked up once per fiscal figure and state).

#include "platform/base/Money.h"

#include <QChar>
#include <QStringView>

// Kind "P": entered percent of total, rounded half to even to centavos; any other
// kind: the entered value.
Money DiscountValue(QStringView kind, Money entered, Money total);

// (netSaleValue - netCost) / salePrice x 100. Throws HelperError (Kind::Division) for a
// sale price of 0 and (Kind::Range) when the result does not fit Money.
Money CalcProfitMargin(Money netCost, Money netSaleValue, Money salePrice);

// The sale price a margin suggests: the replacement cost plus `marginPercent` of it,
// from the exact product.
Money MarginSalePrice(Money replacementCost, Money marginPercent);

// What the price row gives the calculation; percentages are Money (17 % is 17).
struct SalePriceInput {
    Money supplierCost;
    Money freight;
    Money expenses;          // accessory expenses, plus an invoice item's additional ones
    Money sourceIcms;        // ICMS withheld at source
    Money entryIpi;          // IPI paid on entry
    Money bonus;
    Money expensePercent;    // operating expenses
    Money ipiPercent;
    Money pisPercent;
    Money cofinsPercent;
    Money markupPercent;
    QChar incidence;         // 'S': no PIS/COFINS credit on the purchase; 'E': none on the sale
    bool shopIsIssuer = false; // the shop issued the purchase document itself
    Money forcedRate;        // an invoice item's own ICMS rate; 0 when there is none
};

struct SalePriceOutput {
    Money replacementCost;
    Money netCost;           // cost of the goods net of the tax credits
    Money markupPrice;       // suggested sale price for the markup
    Money zeroMarginPrice;
};

// The calculation given the fiscal figure's ICMS rates for the purchase (origin state,
// purchase finality) and for the sale (destination state); a rate below 0 means the
// lookup failed. True with `out` filled when there is a supplier cost; true with `out`
// untouched for a shop-issued document without a cost; false, `out` untouched, for a
// failed rate, a missing cost or a divisor of 0. A divisor of 0 or a result Money cannot
// hold also writes "Erro ao calcular preço de produto: " + the reason to the day log.
bool CalcSalePriceFromRates(const SalePriceInput& in, Money purchaseRate, Money saleRate, SalePriceOutput& out);
