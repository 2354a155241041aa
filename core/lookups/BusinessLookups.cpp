#include "core/lookups/BusinessLookups.h"

#include "core/base/DayLog.h"
#include "core/lookups/LookupQuery.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"

#include <exception>

namespace {

const Money kNoRate = Money::fromInt(-1);

// Typed values are cast to a wide text so that an overlong entry simply matches
// nothing instead of failing to bind against the column's own width.
const QString kLoginParam = QStringLiteral("CAST(:LOGIN AS VARCHAR(255))");

// Both last-price lookups: the highest unit price of the product among the
// customer's documents dated on the latest such document that holds it.
Money lastPrice(DbConnection& connection, const QString& sql, int customerId, int productId)
{
    LookupQuery q(connection, QStringLiteral("sLastPrice"), sql,
                  {{QStringLiteral("PEO_ID"), customerId}, {QStringLiteral("PRD_ID"), productId}});
    return q.money(0);
}

// The rate of QueryIcmsRate; `failed` tells a failed query from a missing rule.
Money icmsRate(DbConnection& connection, int figureId, int finality, const QString& state, bool* failed)
{
    QString sql = QStringLiteral(
        "SELECT FIRST 1 IFG.IFG_ALIQUOTA FROM ITEMFIGUREAUDITING IFG "
        "INNER JOIN CODEFISCOOPERATION CFO ON (CFO.CFO_ID = IFG.CFO_ID) "
        "WHERE IFG.FGA_ID = :FGA_ID AND IFG.IFG_FINALITY = CAST(:FINALITY AS VARCHAR(10)) "
        "AND IFG.IFG_DESTINATION = CAST(:UF AS VARCHAR(10)) "
        "AND (IFG.IFG_STATUS IS NULL OR IFG.IFG_STATUS = 'A')");
    // A rule excluded in the figure ('I') prices nothing any more. A purchase rule is
    // the one inside the supplier's own state.
    if (finality == 1 || finality == 15)
        sql += QStringLiteral(" AND IFG.IFG_UFHOME = CAST(:UF AS VARCHAR(10))");
    sql += QStringLiteral(" ORDER BY IFG.IFG_ID");
    LookupQuery q(connection, QStringLiteral("qAliquota"), sql,
                  {{QStringLiteral("FGA_ID"), figureId},
                   {QStringLiteral("FINALITY"), QString::number(finality)},
                   {QStringLiteral("UF"), state}});
    if (!q.hasRow()) {
        *failed = !q.ok();
        return kNoRate;
    }
    const Money rate = q.money(0);
    *failed = !q.ok();
    return *failed ? kNoRate : rate;
}

int userType(DbConnection& connection, const QString& name, const QString& login)
{
    LookupQuery q(connection, name,
                  QStringLiteral("SELECT FIRST 1 USU_TYPEUSER FROM USERS WHERE USU_LOGIN = %1 AND USU_STATUS = 'A' "
                                 "ORDER BY USU_ID")
                      .arg(kLoginParam),
                  {{QStringLiteral("LOGIN"), login}});
    return q.integer(0);
}

} // namespace

Money GetProductStock(DbConnection& connection, int productId)
{
    // Asked for product after product (the browser, the counter, the stock count), so
    // the statement stays prepared with the connection rather than in a dataset each time.
    static const QString sql =
        QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = :PRD_ID AND PRS_STATUS = 'A'");
    try {
        const DbResult r = connection.prepareOnce(sql).query({{QStringLiteral("PRD_ID"), productId}});
        const QVariant v = r.rowCount() > 0 ? r.value(0, 0) : QVariant();
        if (!v.isValid() || v.isNull())
            return Money();
        if (v.userType() == qMetaTypeId<Money>())
            return v.value<Money>();
        return FieldValue::Convert(v, FieldType::Money, 0, QString()).value<Money>();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        return Money();
    }
}

Money LastPriceDriveSale(DbConnection& connection, int customerId, int productId)
{
    return lastPrice(connection,
                     QStringLiteral(
                         "SELECT MAX(IDS.IDS_VALUEUNIT) FROM ITEMDRIVESALE IDS "
                         "INNER JOIN DRIVESALE DVS ON (DVS.DVS_ID = IDS.DVS_ID) "
                         "WHERE DVS.PEO_ID = :PEO_ID AND IDS.PRD_ID = :PRD_ID AND DVS.DVS_STATUS IN ('O', 'P', 'Z') "
                         "AND DVS.DVS_DATE = (SELECT MAX(D2.DVS_DATE) FROM DRIVESALE D2 "
                         "INNER JOIN ITEMDRIVESALE I2 ON (I2.DVS_ID = D2.DVS_ID) "
                         "WHERE D2.PEO_ID = :PEO_ID AND I2.PRD_ID = :PRD_ID AND D2.DVS_STATUS IN ('O', 'P', 'Z'))"),
                     customerId, productId);
}

Money LastPriceOrderSale(DbConnection& connection, int customerId, int productId)
{
    return lastPrice(connection,
                     QStringLiteral(
                         "SELECT MAX(IOS.IOS_VALUEUNIT) FROM ITEMORDERSALE IOS "
                         "INNER JOIN ORDERSALE ODS ON (ODS.ODS_ID = IOS.ODS_ID) "
                         "WHERE ODS.PEO_ID = :PEO_ID AND IOS.PRD_ID = :PRD_ID AND ODS.ODS_STATUS IN ('O', 'P', 'Z') "
                         "AND ODS.ODS_DATE = (SELECT MAX(O2.ODS_DATE) FROM ORDERSALE O2 "
                         "INNER JOIN ITEMORDERSALE I2 ON (I2.ODS_ID = O2.ODS_ID) "
                         "WHERE O2.PEO_ID = :PEO_ID AND I2.PRD_ID = :PRD_ID AND O2.ODS_STATUS IN ('O', 'P', 'Z'))"),
                     customerId, productId);
}

Money QueryIcmsRate(DbConnection& connection, int figureId, int finality, const QString& state)
{
    bool failed = false;
    return icmsRate(connection, figureId, finality, state, &failed);
}

Money GetIcmsRate(DbConnection& connection, int figureId, int finality, const QString& state)
{
    if (finality != 1 && finality != 2 && finality != 15)
        return kNoRate;
    bool failed = false;
    const Money rate = icmsRate(connection, figureId, finality, state, &failed);
    if (failed) {
        // The query's own line, written just before, holds the server's message.
        WriteLog(QStringLiteral("Erro ao validar estado na figura fiscal: ") +
                 QStringLiteral("consulta qAliquota não executada"));
        return kNoRate;
    }
    return rate == kNoRate ? Money() : rate;
}

int CountOverdueTitles(DbConnection& connection, int customerId)
{
    LookupQuery q(connection, QStringLiteral("sqqVencido"),
                  QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE PEO_ID = :PEO_ID AND ACR_STATUS = 'O' "
                                 "AND ACR_DATEPAYMENT IS NULL AND ACR_DATEVENCTO < CURRENT_DATE"),
                  {{QStringLiteral("PEO_ID"), customerId}});
    return q.integer(0);
}

Money GetCustomerBalance(DbConnection& connection, int customerId)
{
    // The final consumer's titles are never summed (it has a great many); the
    // length test keeps the name comparison exact, as SQL ignores trailing blanks.
    // Firebird keeps the exact scales: rate (3) x value (2) / 100 x days stays exact.
    LookupQuery q(connection, QStringLiteral("sqqReturnSaldo"),
                  QStringLiteral(
                      "SELECT CASE WHEN PEO.PEO_NAME = 'CONSUMIDOR FINAL' AND CHAR_LENGTH(PEO.PEO_NAME) = 16 "
                      "THEN 1 ELSE 0 END, "
                      "CASE WHEN PEO.PEO_NAME = 'CONSUMIDOR FINAL' AND CHAR_LENGTH(PEO.PEO_NAME) = 16 THEN NULL ELSE "
                      "(SELECT SUM(COALESCE(ACR.ACR_VALUE, 0) - COALESCE(ACR.ACR_VALUEDOWNLOADED, 0) "
                      "+ COALESCE(ACR.ACR_VALUEMULTA, 0) + COALESCE(ACR.ACR_VALUEACRESCIMO, 0) "
                      "- COALESCE(ACR.ACR_VALUEDISCOUNT, 0) "
                      "+ CASE WHEN ACR.ACR_DATEVENCTO < CURRENT_DATE THEN "
                      "COALESCE((SELECT FIRST 1 CAST(SP.SP_VALUE AS DECIMAL(10, 3)) FROM SYSTEMPARAMETERS SP "
                      "WHERE SP.SP_CODE = 'RISEDAY'), 0) * COALESCE(ACR.ACR_VALUE, 0) / 100 "
                      "* (CURRENT_DATE - ACR.ACR_DATEVENCTO) ELSE 0 END) "
                      "FROM ACCOUNTRECEIVABLE ACR WHERE ACR.PEO_ID = :PEO_ID AND ACR.ACR_STATUS <> 'I' "
                      "AND ACR.ACR_DATEPAYMENT IS NULL) END "
                      "FROM RDB$DATABASE LEFT JOIN PEOPLE PEO ON (PEO.PEO_ID = :PEO_ID)"),
                  {{QStringLiteral("PEO_ID"), customerId}});
    if (q.integer(0) == 1)
        return Money::fromInt(kFinalConsumerBalance);
    return q.money(1);
}

int GetProductByBarcode(DbConnection& connection, const QString& barcode)
{
    // A blank code would match every product stored without one.
    if (barcode.trimmed().isEmpty())
        return 0;
    // A 12-digit UPC is stored as its EAN-13 with a leading zero; both tries go in one
    // statement, the padded form ranked first.
    const QString first = barcode.size() == 12 ? QStringLiteral("0") + barcode : barcode;
    LookupQuery q(connection, QStringLiteral("sBarCode"),
                  QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT "
                                 "WHERE PRD_STATUS = 'A' AND PRD_BARCODE IN (CAST(:FIRST AS VARCHAR(255)), "
                                 "CAST(:CODE AS VARCHAR(255))) "
                                 "ORDER BY CASE WHEN PRD_BARCODE = CAST(:FIRST AS VARCHAR(255)) THEN 0 ELSE 1 END, PRD_ID"),
                  {{QStringLiteral("FIRST"), first}, {QStringLiteral("CODE"), barcode}});
    return q.integer(0);
}

int GetUserIdByLogin(DbConnection& connection, const QString& login)
{
    LookupQuery q(connection, QStringLiteral("sqqVencido"),
                  QStringLiteral("SELECT FIRST 1 USU_ID FROM USERS WHERE USU_LOGIN = %1 AND USU_STATUS = 'A' "
                                 "AND USU_ID <> %2 ORDER BY USU_ID")
                      .arg(kLoginParam)
                      .arg(kReservedUserId),
                  {{QStringLiteral("LOGIN"), login.trimmed()}});
    return q.integer(0);
}

int VerifyLogon(DbConnection& connection, const QString& login)
{
    return userType(connection, QStringLiteral("sqqVerifyLogon"), login);
}

int GetUserTypeByLogin(DbConnection& connection, const QString& login)
{
    return userType(connection, QStringLiteral("sUser"), login);
}
