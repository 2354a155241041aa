#pragma once
// The stock of what an order or a pre-sale takes, checked again inside the save's own
// transaction once its stock debits are written. The saves that move stock check one
// at a time: each holds the stock ledger's key row (one row, so two saves never wait
// on each other in a circle), a save that held it first is waited for and what it
// committed is counted, and a product left below nothing refuses the save. So the
// last unit is sold once however many counters save it at the same moment. UI thread
// (or the caller's one thread) per module; a failing statement throws DbError.

#include "platform/base/TivraError.h"

#include <QList>
#include <QString>

class DbTransaction;
class TDmOrderSale;

// A product the save leaves below its stock, with the message for the clerk.
class StockShortage final : public TivraError
{
public:
    StockShortage(int productId, const QString& description);
    int productId() const { return m_productId; }

private:
    int m_productId;
};

// "Quantidade do Produto [ <description> ] é maior que o existente no Estoque !"
QString StockShortageText(const QString& description);

// The products of the module's order whose stock its save moves: every item's of
// PRD_CONTROLSTOCK 'S' when the operation moves stock and the shop checks it (the
// parameter NOTCHECKSTOCK of the order's company is not "1"); none otherwise.
struct StockHeld {
    int productId = 0;
    QString description;
};
QList<StockHeld> StockToHold(TDmOrderSale& module);

// Holds the ledger's key row in `tx` and throws StockShortage for the first of
// `products` whose active stock rows, this transaction's included, add up to less than
// nothing.
void CheckStockInTransaction(TDmOrderSale& module, DbTransaction& tx, QList<StockHeld> products);
