#pragma once
// Orders and pre-sales of the counter's test shop made by the back office's own
// modules, as its windows make them: an order of the counter's operation type
// (kind 8) keyed through TDmOrderSale and saved by OrderPosting, and a pre-sale
// (kind 9, with finance) keyed through PreSaleCounter and paid through
// PreSalePayment and PreSalePosting. SeedBackOfficeOrders adds what those modules
// need to the shop once per database copy.

#include "core/base/Outcome.h"
#include "platform/db/DbConnection.h"

#include <QList>
#include <QString>

namespace postest {

enum : int {
    kCounterOrderType = 50, // kind 8, neither finance nor stock
    kPreSaleType = 51,      // kind 9 with finance
};

void SeedBackOfficeOrders(DbConnection& db);

struct OrderLine {
    int product;
    const char* quantity;
    const char* discount = "0"; // the product's discount kind: kRice 'P' (percent), kBeans 'F' (amount)
};
// The stored order's key, or the first refusal.
OutcomeWith<int> MakeOrder(DbConnection& db, const QList<OrderLine>& lines, int payment, int customer = 888888);

struct PreSalePay {
    int method;
    const char* amount;
};
// Each code scanned once (a code twice makes two lines), then F8 with the payments
// in order; `discount` a percentage of the dialog. The stored pre-sale's key.
OutcomeWith<int> MakePreSale(DbConnection& db, const QStringList& codes, const QList<PreSalePay>& payments,
                             const char* discount = "0");

} // namespace postest
