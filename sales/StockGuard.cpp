#include "sales/StockGuard.h"

#include "platform/db/DbConnection.h"
#include "sales/TDmOrderSale.h"

#include <QHash>

namespace {

// A lock whose holder committed is met as an update conflict and asked for again;
// a save that waits the lock time-out fails as the database says.
constexpr int kLockAttempts = 100;

} // namespace

StockShortage::StockShortage(int productId, const QString& description)
    : TivraError(StockShortageText(description)), m_productId(productId)
{
}

QString StockShortageText(const QString& description)
{
    return QStringLiteral("Quantidade do Produto [ ") + description + QStringLiteral(" ] é maior que o existente no Estoque !");
}

QList<StockHeld> StockToHold(TDmOrderSale& module)
{
    QList<StockHeld> held;
    ClientDataSet* order = module.cdsOrderSale;
    if (FieldText(order->FieldByName(QStringLiteral("TPT_GERESTOCK"))) != QLatin1String("S") ||
        module.Parameter(QStringLiteral("NOTCHECKSTOCK"), order->FieldByName(QStringLiteral("COP_ID"))->asInteger()) ==
            QLatin1String("1"))
        return held;
    ClientDataSet* items = module.cdsItemOrderSale;
    const int flag = items->FieldByName(QStringLiteral("PRD_CONTROLSTOCK"))->index();
    const int product = items->FieldByName(QStringLiteral("PRD_ID"))->index();
    const int description = items->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->index();
    QHash<int, bool> seen;
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        if (items->ValueAt(row, flag).toString().trimmed() != QLatin1String("S"))
            continue;
        const int id = items->ValueAt(row, product).toInt();
        if (id <= 0 || seen.contains(id))
            continue;
        seen.insert(id, true);
        held.append({id, items->ValueAt(row, description).toString()});
    }
    return held;
}

namespace {

// The stock ledger's key counter: every save that writes stock debits draws their
// keys from it first, so its row is there to hold, and it is the last row such a save
// holds. One narrow row held by each save while it checks and commits makes them check
// one at a time. Holding each product's row instead writes a new version of every
// product sold, which the next lookups of those products clean up: a 30-item
// pre-sale's save took a sixth longer, and the counter's catalogue reads paid too.
const char* const kLedgerKey = "PRS_ID";

// One block holds the ledger's key and then names the products below nothing. The
// sums are grouped on PRD_ID + 0, so the ledger is read through the products' entries
// of its index rather than walked in the index's order.
QString checkBlock(int count)
{
    QStringList declared;
    QStringList ids;
    for (int n = 0; n < count; ++n) {
        declared << QStringLiteral("P%1 INTEGER = :P%1").arg(n);
        ids << QStringLiteral(":P%1").arg(n);
    }
    // The quantities are floating point: below nothing is below it at four decimals.
    return QStringLiteral("EXECUTE BLOCK (%1) RETURNS (PRD_ID INTEGER) AS\nDECLARE HELD INTEGER;\nBEGIN\n"
                          "  FOR SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = '%2' WITH LOCK INTO :HELD DO HELD = 0;\n"
                          "  FOR SELECT PRD_ID + 0 FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A' AND PRD_ID IN (%3) "
                          "GROUP BY 1 HAVING SUM(PRS_QTDE) < -0.00005 INTO :PRD_ID DO SUSPEND;\nEND")
        .arg(declared.join(QStringLiteral(", ")), QLatin1String(kLedgerKey), ids.join(QStringLiteral(", ")));
}

} // namespace

void CheckStockInTransaction(TDmOrderSale& module, DbTransaction& tx, QList<StockHeld> products)
{
    if (products.isEmpty())
        return;
    QVariantMap ids;
    for (int n = 0; n < int(products.size()); ++n)
        ids.insert(QStringLiteral("P%1").arg(n), products[n].productId);
    DbStatement& check = module.Statement(checkBlock(int(products.size())));
    DbResult shortOnes;
    // The row another save holds is waited for; its commit is met as an update
    // conflict and the block runs again, reading what that save committed.
    for (int attempt = 1;; ++attempt) {
        try {
            shortOnes = check.query(tx, ids);
            break;
        } catch (const DbError& e) {
            if (!e.isUpdateConflict() || e.isLockTimeout() || attempt >= kLockAttempts)
                throw;
        }
    }
    if (shortOnes.isEmpty())
        return;
    QHash<int, bool> below;
    for (int row = 0; row < shortOnes.rowCount(); ++row)
        below.insert(shortOnes.value(row, 0).toInt(), true);
    for (const StockHeld& p : std::as_const(products))
        if (below.contains(p.productId))
            throw StockShortage(p.productId, p.description);
}
