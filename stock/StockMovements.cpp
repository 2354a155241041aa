/*
 * Reads a product's active stock movements with one SELECT and turns each result row into a
 * StockMovementRow by column position, so the SELECT list and the indexes in the loop must change
 * together. The connection is used for this single query and no state is kept between calls.
 */
#include "stock/StockMovements.h"

#include "platform/db/DbConnection.h"
#include "purchasing/StockLedger.h"


namespace {

// A linked document counts while it is neither void ('I') nor cancelled ('C'); a
// point-of-sale sale while it is not void.
constexpr const char* kMovementsSql =
    "SELECT PRS.SYS_DATE, PRS.PRS_QTDE, PRS.PRS_DC, PRS.DVB_ID, PRS.ODB_ID, "
    "COALESCE(PRS.DVS_ID, (SELECT FIRST 1 DOP.DVS_ID FROM DRIVESALEXORDERXPOINT DOP "
    "WHERE DOP.ODS_ID = PRS.ODS_ID AND PRS.ODS_ID IS NOT NULL AND DOP.DOP_STATUS = 'A' ORDER BY DOP.DOP_ID)), "
    "PRS.ODS_ID, POS.POS_CCF, PRS.PRS_TYPEADJUST, "
    "COALESCE(DVB.COP_ID, DVS.COP_ID, ODS.COP_ID, POS.COP_ID, ODB.COP_ID, PRS.COP_ID) "
    "FROM PRODUCTXSTOCK PRS JOIN PRODUCT PRD ON PRD.PRD_ID = PRS.PRD_ID "
    "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRS.DVB_ID AND DVB.DVB_STATUS NOT IN ('I', 'C') "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = PRS.DVS_ID AND DVS.DVS_STATUS NOT IN ('I', 'C') "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = PRS.ODS_ID AND ODS.ODS_STATUS NOT IN ('I', 'C') "
    "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = PRS.ODB_ID AND ODB.ODB_STATUS NOT IN ('I', 'C') "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = PRS.POS_ID AND POS.PST_ID = PRS.PST_ID AND POS.POS_STATUS <> 'I' "
    "WHERE PRS.PRD_ID = :PRD_ID AND PRS.PRS_STATUS = 'A' AND PRD.PRD_CONTROLSTOCK = 'S' "
    "%1 ORDER BY PRS.SYS_DATE DESC, PRS.PRS_ID DESC";

} // namespace

// The status tests sit in the ON clauses of the LEFT JOINs, so a void document does not remove its
// movement: its company comes back null and COALESCE moves on to the next document, ending at the
// movement's own COP_ID.
QList<StockMovementRow> StockMovements(DbConnection& connection, int productId, const QDate& from, const QDate& to)
{
    // Both ends must be valid; with one date alone the period is ignored and the whole history
    // comes back.
    const bool period = from.isValid() && to.isValid();
    QVariantMap params{{QStringLiteral("PRD_ID"), productId}};
    if (period) {
        params.insert(QStringLiteral("DATE_FROM"), from);
        params.insert(QStringLiteral("DATE_TO"), to);
    }
    // DATE_FROM and DATE_TO are bound only when %1 puts them into the text, so the placeholders
    // and the parameters stay matched.
    const DbResult r = connection.query(
        QString::fromLatin1(kMovementsSql)
            .arg(period ? QStringLiteral("AND PRS.SYS_DATE >= :DATE_FROM AND PRS.SYS_DATE <= :DATE_TO") : QString()),
        params);
    QList<StockMovementRow> out;
    out.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        StockMovementRow row;
        row.date = r.value(i, 0).toDate();
        row.quantity = Money::fromDoubleRounded(r.value(i, 1).toDouble());
        row.direction = r.value(i, 2).toString().trimmed();
        row.purchaseInvoice = r.value(i, 3);
        row.purchaseOrder = r.value(i, 4);
        row.salesInvoice = r.value(i, 5);
        row.salesOrder = r.value(i, 6);
        row.coupon = r.value(i, 7);
        row.adjust = StockAdjustKindName(r.value(i, 8));
        row.company = r.value(i, 9);
        out.append(row);
    }
    return out;
}
