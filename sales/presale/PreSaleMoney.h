#pragma once
// The money rules of a pre-sale: the ABNT NBR 5891 rounding of an item's share of
// the sale's discount, the spread of that discount over the items (they add up to
// it to the centavo), the percentage a fixed discount stands for, the receivables a
// payment row gives once the change is taken off, and the number of promotion
// coupons a total earns. Pure functions on Money; nothing reads a dataset or the
// database and nothing throws.

#include "platform/base/Money.h"
#include "sales/OrderMoney.h"

#include <QList>
#include <QString>

#include <optional>

// `value` x `percent` / 100 rounded to centavos by ABNT NBR 5891, on the exact
// product: a discarded part below half goes, above half goes up, and exactly half
// leaves the last kept digit even (rounding up an odd one).
Money AbntPercentOf(Money value, Money percent);

// The percentage the discount stands for: the typed percentage, or a fixed amount's
// share of the sale's total to two decimals (half to even); 0 for a total of 0.
Money PreSaleDiscountPercent(bool fixedAmount, Money typed, Money saleTotal);

// Each item's share of `discount`: its total x `percent` / 100 by AbntPercentOf, the
// last item taking the signed difference so the shares add up exactly to the
// discount. A share never goes below 0 nor above its item's total: what the last
// item cannot take or give back moves to the items before it. Items are the totals
// in posting order (placeholders left out); empty in, empty out.
QList<Money> SpreadPreSaleDiscount(const QList<Money>& itemTotals, Money discount, Money percent);

// One payment row of a pre-sale as its receivables are written.
struct PreSalePaymentRow {
    Money value;               // OSP_VALUEBUY
    Money change;              // the change taken off this row (once); 0 for the others
    InstalmentTerms terms;
};

// The receivables of one payment row: its value less the change, split into the
// method's instalments from the sale date on (the first falls due PAY_INTBILLET days
// after it, each further one as many days later), interest and card fee included.
// Nothing for a row whose value after the change is 0 or less.
QList<Instalment> PreSaleReceivables(const PreSalePaymentRow& row, const QDate& saleDate);

// Coupons a pre-sale earns: the whole number of times the PROMOTION amount fits in
// the total. nullopt when the parameter is no number or not above 0 (the coupons are
// then off); 0 for a total below the amount.
std::optional<int> PromotionCouponCount(Money total, const QString& promotionParameter);
