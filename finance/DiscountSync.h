#pragma once
// Brings the sales orders of one company in line with their titles: an order
// without a discount takes its titles' discounts; an order discount its items do
// not explain is spread over the items (a percentage on percentage items, the
// amount it gives on value items); and the payment rows of orders whose titles
// received amounts the rows do not show are rebuilt from the titles received
// inside the window of UPDATEDISCOUNT days. The system parameter UPDATEDISCOUNT
// "0" switches it off. Everything in one transaction: a failure changes nothing
// and is written to the day log. UI thread; the caller's connection.

#include "core/base/Outcome.h"
#include "platform/db/DbConnection.h"

#include <QString>

struct DiscountSyncReport {
    int ordersDiscounted = 0;  // orders that took their titles' discounts
    int ordersSpread = 0;      // orders whose items got the order's discount
    int paymentRows = 0;       // payment rows rebuilt
};

// Nothing when switched off; Refused (field UPDATEDISCOUNT) when the company's
// number of days is no number; Failed when the database refused a step.
OutcomeWith<DiscountSyncReport> SyncDiscountOrderSale(DbConnection& connection, int companyId);

// The synchronisation as the receivables search and the sales report run it: any
// failure is logged and the caller goes on.
void UpdateDiscountOrderSale(DbConnection& connection, const QString& companyId);
