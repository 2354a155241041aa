#include "sales/StockGuard.h"

#include "platform/db/DbConnection.h"
#include "sales/TDmOrderSale.h"

#include <QHash>

#include <algorithm>

namespace {

// A lock the holder gave up on, or committed, is met as an update conflict; the row
// is asked for again and then read as committed. A save that waits the lock time-out
// fails as the database says.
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

void CheckStockInTransaction(TDmOrderSale& module, DbTransaction& tx, QList<StockHeld> products)
{
    if (products.isEmpty())
        return;
    std::sort(products.begin(), products.end(),
              [](const StockHeld& a, const StockHeld& b) { return a.productId < b.productId; });
    DbStatement& lock = module.Statement(QStringLiteral("SELECT PRD_ID FROM PRODUCT WHERE PRD_ID = :ID WITH LOCK"));
    QStringList marks;
    QVariantMap ids;
    for (const StockHeld& p : std::as_const(products)) {
        const QVariantMap id{{QStringLiteral("ID"), p.productId}};
        for (int attempt = 1;; ++attempt) {
            try {
                lock.query(tx, id);
                break;
            } catch (const DbError& e) {
                if (!e.isUpdateConflict() || e.isLockTimeout() || attempt >= kLockAttempts)
                    throw;
            }
        }
        const QString name = QStringLiteral("P%1").arg(marks.size());
        marks << QLatin1Char(':') + name;
        ids.insert(name, p.productId);
    }
    // Read once every row is held: what the saves before this one committed counts.
    // The quantities are floating point: below nothing is below it at four decimals.
    DbStatement& stock = module.Statement(
        QStringLiteral("SELECT PRD_ID FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A' AND PRD_ID IN (%1) "
                       "GROUP BY PRD_ID HAVING SUM(PRS_QTDE) < -0.00005")
            .arg(marks.join(QStringLiteral(", "))));
    const DbResult shortOnes = stock.query(tx, ids);
    if (shortOnes.isEmpty())
        return;
    QHash<int, bool> below;
    for (int row = 0; row < shortOnes.rowCount(); ++row)
        below.insert(shortOnes.value(row, 0).toInt(), true);
    for (const StockHeld& p : std::as_const(products))
        if (below.contains(p.productId))
            throw StockShortage(p.productId, p.description);
}
