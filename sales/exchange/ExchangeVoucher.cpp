/*
 * Decides, while a sale is being saved, whether it may take a voucher as payment. The claim goes
 * from a locked read of the voucher's row to its status and operation type, then to a count of
 * other sales naming it, and a failed check throws the clerk's message. The lock lasts no longer
 * than the caller's transaction, so the sale must be written and committed in that same one. The
 * existence query takes no lock and claims nothing.
 */
#include "sales/exchange/ExchangeVoucher.h"

#include "platform/db/DbConnection.h"

namespace {

QString usedText(int voucherId)
{
    return QStringLiteral("O vale troca Nro [ %1 ] já foi utilizado em outra venda!").arg(voucherId);
}

} // namespace

void ClaimExchangeVoucher(DbConnection& connection, DbTransaction& tx, int voucherId, int orderId)
{
    DbResult voucher;
    try {
        // WITH LOCK takes the row as an update would: a second claimant waits for this
        // transaction and then meets its commit as an update conflict.
        DbStatement lock = connection.prepare(
            QStringLiteral("SELECT ODB_STATUS, TPT_ID FROM ORDERBUY WHERE ODB_ID = :ID WITH LOCK"));
        voucher = lock.query(tx, QVariantMap{{QStringLiteral("ID"), voucherId}});
    } catch (const DbError& e) {
        // The row is held or was just changed by another transaction, so the clerk gets the same
        // text as for a used voucher; other database errors pass through unchanged.
        if (e.isUpdateConflict() || e.isLockTimeout())
            throw ExchangeVoucherRefused(usedText(voucherId));
        throw;
    }
    if (voucher.isEmpty())
        throw ExchangeVoucherRefused(QStringLiteral("O vale troca Nro [ %1 ] não foi encontrado!").arg(voucherId));
    const QString status = voucher.value(0, 0).toString().trimmed();
    DbStatement kind = connection.prepare(QStringLiteral("SELECT TPT_FINALITY FROM TYPEOPERATION WHERE TPT_ID = :ID"));
    const DbResult type = kind.query(tx, QVariantMap{{QStringLiteral("ID"), voucher.value(0, 1)}});
    const bool usable = (status == QLatin1String("O") || status == QLatin1String("P") || status == QLatin1String("C")) &&
                        !type.isEmpty() && type.value(0, 0).toString().trimmed() == QLatin1String("6");
    if (!usable)
        throw ExchangeVoucherRefused(QStringLiteral("O vale troca Nro [ %1 ] não pode ser utilizado!").arg(voucherId));
    // The sale being saved is left out of the count; otherwise saving again an order that already
    // names this voucher would refuse itself.
    DbStatement others = connection.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM ORDERSALE WHERE ODB_ID = :ID AND ODS_STATUS <> 'I' AND ODS_ID <> :ORDER_ID"));
    const DbResult used = others.query(tx, QVariantMap{{QStringLiteral("ID"), voucherId}, {QStringLiteral("ORDER_ID"), orderId}});
    if (used.value(0, 0).toInt() > 0)
        throw ExchangeVoucherRefused(usedText(voucherId));
}

bool ExchangeVoucherExists(DbConnection& connection, int voucherId, int companyId)
{
    return connection
               .queryValue(QStringLiteral("SELECT COUNT(*) FROM ORDERBUY WHERE ODB_ID = :ID AND COP_ID = :COP_ID "
                                          "AND ODB_STATUS <> 'I'"),
                           {{QStringLiteral("ID"), voucherId}, {QStringLiteral("COP_ID"), companyId}})
               .toInt() > 0;
}
