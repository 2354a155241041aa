#pragma once
// The money rules of a sales order: the item totals the grids and the save show, the
// surcharge carried in a unit price, the spread of an order discount over the items,
// the instalments of the receivables (core/helpers/Instalments.h). Pure functions
// on Money, each rounding once at a named step (RoundDecimals: half to even, to
// centavos); nothing here reads a dataset or the database, and nothing throws.

#include "core/helpers/Instalments.h"
#include "platform/base/Money.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>

// The calculated fields of one item (quantity and prices as the item holds them).
struct ItemTotals {
    Money gross;            // quantity x unit price, four decimals
    Money discountAmount;   // what the discount takes off the gross
    Money valueTotItem;     // VALUETOTITEM: gross - discount to centavos; the gross when that is 0
    Money valueTotSDscto;   // VALUETOTSDSCTO: the gross, the surcharge already being in the unit price
};

// discountType 'F': `discount` is an amount; 'P': a percentage of the gross; any other
// type gives no discount and a total equal to the gross.
ItemTotals CalcItemTotals(Money quantity, Money unitPrice, Money discount, QChar discountType);

// The unit price with a surcharge percentage on it: base + the increment rounded to
// centavos. Always computed from the base price, so saving an item again does not
// add the surcharge a second time.
Money SurchargedUnitPrice(Money basePrice, Money surchargePercent);
// The base price that SurchargedUnitPrice turned into `unitPrice` (stored prices carry
// their surcharge); the unit price itself for a surcharge of 0 or less.
Money BaseUnitPrice(Money unitPrice, Money surchargePercent);
// What an item adds to the order's surcharge total: quantity x base x percent / 100.
Money ItemSurchargeAmount(Money quantity, Money basePrice, Money surchargePercent);

// The percentage an order discount gives every item: a percentage as typed, or a fixed
// amount as a percentage of the base (products + other expenses + surcharge), rounded
// to two decimals; 0 for a base of 0 or less.
Money SpreadPercent(bool fixedAmount, Money typed, Money base);
// The order discount the items must add up to: the fixed amount as typed, or the
// typed percentage of the products' total, to centavos.
Money SpreadTarget(bool fixedAmount, Money typed, Money productsTotal);


// The first due date an order's payment gives: the order date for no instalments, the
// date plus the interval for one, and for several the date plus the interval only when
// the system parameter FIRSTPAY is set (any value).
QDate FirstDueDate(const QDate& orderDate, int instalments, int daysBetween, bool firstPaySet);

// The payment's description as the order shows it: the description, two spaces, the
// instalment count and "X" for one or more instalments.
QString PaymentDescriptionText(const QString& description, int instalments);
