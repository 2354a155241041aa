#pragma once
// The movement browser's rows without a window: a stock-controlled product's active
// movements, newest first, each with its documents and the company of the first
// linked document that still counts, optionally within a period; and the landscape
// listing of them on a TextDocument, 41 movements a page with page and grand totals.
// UI thread; DbError when the statement fails.

#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class DbConnection;

struct StockMovementRow {
    QDate date;          // SYS_DATE
    Money quantity;      // PRS_QTDE, signed
    QString direction;   // PRS_DC
    QVariant purchaseInvoice; // DVB_ID
    QVariant purchaseOrder;   // ODB_ID
    QVariant salesInvoice;    // DVS_ID, or the invoice linked to its sales order
    QVariant salesOrder;      // ODS_ID
    QVariant coupon;          // POS_CCF
    QString adjust;           // the adjustment kind's name, " - " for none
    QVariant company;         // of the first linked document that counts
};

// Empty dates: every active movement. Nothing for a product whose stock is not kept.
QList<StockMovementRow> StockMovements(DbConnection& connection, int productId, const QDate& from = {},
                                       const QDate& to = {});
