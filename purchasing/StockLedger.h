#pragma once
// The stock ledger as purchasing writes and reads it. No product carries a stock
// figure: each movement is one PRODUCTXSTOCK row, and a product's stock is the sum of
// the signed quantities of its active rows ('A'), per company or in all. A credit
// row holds the quantity moved, a debit row the quantity negated; a row is born
// active and voided ('I'), never deleted, except when a purchase document that is
// posted again replaces the rows it wrote before. The rows of a document travel in
// its nested dataset and reach the database in the document's own apply.
//
//     AppendStockRow(*dm.cdsProductxStock, {.key = k, .productId = 7, .quantity = qty,
//                    .direction = StockDirection::Credit, .date = received,
//                    .companyId = 1, .documentColumn = "DVB_ID", .documentId = id});
//     const Money here = StockBalance(db, 7, 1);     // company 1 only
//
// The balances read PRODUCTXSTOCK through PRODUCTXSTOCK_IDX2 (PRD_ID, PRS_STATUS), or
// the view PRODUCTXSTOCKACCOUNT of the active rows for several products at once.
// Row builders work on the caller's dataset (UI thread; DataSetError when it is not
// open); the balances throw DbError when the statement fails.

#include "platform/base/Money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class ClientDataSet;
class DbConnection;

enum class StockDirection {
    Credit, // 'C': goods in, quantity as moved
    Debit,  // 'D': goods out, quantity negated
};

// One movement of one product as a writer lays it out.
struct StockMove {
    int key = 0;                 // PRS_ID, from the counter "PRS_ID"
    int productId = 0;
    Money quantity;              // the quantity moved, as a positive amount
    StockDirection direction = StockDirection::Credit;
    QDate date;                  // SYS_DATE of the movement
    QVariant companyId;          // COP_ID; invalid for a row without a company
    QString documentColumn;      // DVB_ID, ODB_ID, DVS_ID or ODS_ID: the document's table
    QVariant documentId;         // left to the nested link when invalid
    QVariant adjustKind;         // PRS_TYPEADJUST of a manual adjustment; invalid otherwise
};

// PRS_QTDE of a movement: the quantity for a credit, the quantity negated for a debit
// (whatever sign the caller gave it).
Money SignedStockQuantity(Money quantity, StockDirection direction);
// PRS_DC of a movement.
QString StockDirectionCode(StockDirection direction);

// Appends the active row of `move` to `rows` (a document's nested PRODUCTXSTOCK
// dataset, open) and posts it.
void AppendStockRow(ClientDataSet& rows, const StockMove& move);
// Removes every row `rows` holds (the document's earlier rows, whatever their
// status): a document posted again writes its rows anew. Its apply deletes them.
void ClearStockRows(ClientDataSet& rows);
// The credits of a purchase document's items, appended to `rows`: one per item of a
// stock-controlled product (PRD_CONTROLSTOCK 'S'), of its PRD_ID and the quantity in
// `quantityField`, dated, of the company and of the document `document` names; keys
// from `nextKey` on (raised).
void AppendItemCredits(ClientDataSet& rows, ClientDataSet& items, const char* quantityField, const StockMove& document,
                       int& nextKey);
// How many of a document's item rows (with their product's PRD_CONTROLSTOCK) are of
// products whose stock is kept ('S'): the rows a posting appends.
int StockControlledItems(const ClientDataSet& items);
// Sets every row of `rows` void ('I'), as cancelling or deleting a document does;
// answers how many were active.
int VoidStockRows(ClientDataSet& rows);

// The adjustment kinds of PRS_TYPEADJUST in list order (0 "ACERTO" ... 6 "OUTROS").
const QStringList& StockAdjustKindNames();
// The name shown for a PRS_TYPEADJUST value; " - " for an empty or unknown one.
QString StockAdjustKindName(const QVariant& kind);

// A company's movements of one product: credits, debits (negative) and their sum,
// over the rows that are not void and name the company.
struct CompanyStock {
    int companyId = 0;
    Money credit;
    Money debit;
    Money total() const { return credit + debit; }
};

// The stock of a product: the sum of PRS_QTDE over its active rows (GetProductStock);
// 0 when it has none.
Money StockBalance(DbConnection& connection, int productId);
// The same over the rows of one company.
Money StockBalance(DbConnection& connection, int productId, int companyId);
// The stock of each of `productIds` in one question through PRODUCTXSTOCKACCOUNT;
// a product without active rows maps to 0.
QHash<int, Money> StockBalances(DbConnection& connection, const QList<int>& productIds);
// Per company, in company order, as the movement browser's summary shows it.
QList<CompanyStock> StockByCompany(DbConnection& connection, int productId);
