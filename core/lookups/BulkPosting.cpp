#include "core/lookups/BulkPosting.h"

#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"

namespace {

// Where the rates of a new PRODUCTXIMPOST row come from, per regime: the presumed
// profit regime takes no credit on purchases (CST 70, rates 0) and the presumed
// output rates.
struct RegimeColumns {
    const char* cstIn;
    const char* pisIn;
    const char* cofinsIn;
    const char* pisOut;
    const char* cofinsOut;
};

constexpr RegimeColumns kRealProfit{"TBT.TBT_CSTENT", "TBT.TBT_PISENT", "TBT.TBT_COFENT", "TBT.TBT_PISSAIREAL",
                                    "TBT.TBT_COFSAIREAL"};
constexpr RegimeColumns kPresumedProfit{"70", "0", "0", "TBT.TBT_PISSAIPRES", "TBT.TBT_COFSAIPRES"};

} // namespace

bool UpdateImpost(DbConnection& connection, const QString& taxRegime, int companyId)
{
    const RegimeColumns* c = taxRegime == QLatin1String("LR")   ? &kRealProfit
                             : taxRegime == QLatin1String("LP") ? &kPresumedProfit
                                                                : nullptr;
    if (!c)
        return true;
    // One NCM row per product: the code's active row (a code has one; its older rows
    // are inactive and give nothing), the lowest key should an older database still
    // hold two.
    const QString sql =
        QStringLiteral(
            "INSERT INTO PRODUCTXIMPOST (SYS_DATE, PRD_ID, PRI_CSTPISENTRADA, PRI_CSTCOFINSENTRADA, PRI_PISENTRADA, "
            "PRI_COFINSENTRADA, PRI_CSTPISSAIDA, PRI_CSTCOFINSSAIDA, PRI_PISSAIDA, PRI_COFINSSAIDA, PRI_TYPEITEM, COP_ID) "
            "SELECT CURRENT_DATE, PRD.PRD_ID, %1, %1, %2, %3, TBT.TBT_CSTSAI, TBT.TBT_CSTSAI, %4, %5, 'MB', :COP_ID "
            "FROM PRODUCT PRD "
            "INNER JOIN (SELECT TBT_NCM, MIN(TBT_ID) TBT_ID FROM TRIBUTEXPRODUCT WHERE COALESCE(TBT_STATUS, 'A') = 'A' "
            "GROUP BY TBT_NCM) NCM "
            "ON (NCM.TBT_NCM = PRD.PRD_NCM) "
            "INNER JOIN TRIBUTEXPRODUCT TBT ON (TBT.TBT_ID = NCM.TBT_ID) "
            "WHERE NOT EXISTS (SELECT 1 FROM PRODUCTXIMPOST PRI WHERE PRI.PRD_ID = PRD.PRD_ID AND PRI.COP_ID = :COP_ID)")
            .arg(QLatin1String(c->cstIn), QLatin1String(c->pisIn), QLatin1String(c->cofinsIn), QLatin1String(c->pisOut),
                 QLatin1String(c->cofinsOut));
    try {
        connection.execute(sql, {{QStringLiteral("COP_ID"), companyId}});
        return true;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar UpdateImpost( ") + e.message() + QStringLiteral(")"));
        return false;
    }
}

bool UpdatePointSaleStock(DbConnection& connection)
{
    // The per-sale SP_UPDATEPOINTSALESTOCK takes a sale's keys; the catch-up over past
    // days is a procedure of its own.
    try {
        connection.executeDirect(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCKDATE(CURRENT_DATE - 1)"));
        return true;
    } catch (const DbError&) {
        return false;
    }
}
