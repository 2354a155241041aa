#pragma once
// The back office's catch-up of counter sales into receivables: every sale still
// flagged for export gets the titles of its payment lines (or, for a sale of an
// imported order, the order's titles are stamped with it), the customer credit of a
// pre-sale, and its four export flags, all in one transaction of its own under the
// sale's row lock; a sale that cannot be posted whole stays pending and is named in
// the run's report. Titles of cancelled sales are then made inactive. The point of
// sale's own procedure posts the same sales; the lock and the check for titles
// already there keep the two from posting one sale twice. UI thread; the caller's
// connection; no value typed by a user reaches the statements.

#include "core/base/Outcome.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QStringList>

struct PointSalePostingReport {
    int posted = 0;          // sales whose titles were written
    int ordersStamped = 0;   // sales of imported orders
    QStringList failures;    // "Venda <POS_ID> - <PST_ID>: <why>"
};

// The whole run. Each sale is posted under its own company; `companyId` serves a
// sale that names none. Done always (a notice naming the sales left pending when
// there are any); the statements' failures are in the day log as well.
OutcomeWith<PointSalePostingReport> PostPointSales(DbConnection& connection, int companyId);

// The run as the menu and the customer statement call it: true when it ran to its
// end, the sales left pending being logged.
bool UpdateFinancialPointSale(DbConnection& connection, int companyId);

// Sets the four export flags of the sale still at 'N' to 'S', each statement on its
// own; `flag` is what the caller passes ('S' or 'N') and changes nothing. False after
// an exception, logged "Erro ao atualizar UpdateSaleError:" + its message.
bool UpdateSaleError(DbConnection& connection, int saleId, int terminalId, const QString& flag);
