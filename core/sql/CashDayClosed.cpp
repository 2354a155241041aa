/*
 * Decides from two counts whether a cash day is closed. IsCashDayClosed counts the day's closing
 * rows first and turns to CashDayHasUnclosedTitles only when there are some. Nothing is cached, so
 * a later call reads the tables again.
 */
#include "core/sql/CashDayClosed.h"

#include "platform/db/DbConnection.h"

// The closing row is matched by title alone, so one dated on another day also counts. A title with
// no payment form in any of the four places drops out at the PAYMENT join. Rows multiplied by
// joins do no harm, as only zero or more matters.
bool CashDayHasUnclosedTitles(DbConnection& connection, const QDate& day)
{
    return connection
               .queryValue(QStringLiteral(
                               "SELECT COUNT(*) FROM ACCOUNTRECEIVABLE ACR "
                               "INNER JOIN USERS USU ON USU.USU_ID = ACR.USU_ID "
                               "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
                               "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACR.TPT_ID "
                               "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID "
                               "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
                               "LEFT JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = ACR.POS_ID AND PSP.PST_ID = ACR.PST_ID "
                               "AND PSP.PSP_ID = ACR.PSP_ID "
                               "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, PSP.PAY_ID) "
                               "WHERE ACR.ACR_STATUS IN ('O', 'Z') AND ACR.ACR_DATEPAYMENT = :DAY "
                               "AND NOT EXISTS (SELECT 1 FROM CLOSINGCASH CLC WHERE CLC.ACR_ID = ACR.ACR_ID "
                               "AND CLC.CLC_TYPE = 'Z')"),
                           {{QStringLiteral("DAY"), day}})
               .toInt()
           > 0;
}

bool IsCashDayClosed(DbConnection& connection, const QDate& day)
{
    const int closingRows = connection
                                .queryValue(QStringLiteral("SELECT COUNT(*) FROM CLOSINGCASH WHERE CLC_TYPE = 'Z' "
                                                           "AND (ACR_ID IS NOT NULL OR ODX_ID IS NOT NULL) "
                                                           "AND CLC_SYSDATE = :DAY"),
                                            {{QStringLiteral("DAY"), day}})
                                .toInt();
    // A day with no closing rows is open even if no title is pending; 5 closing rows and 1 pending
    // title also give false.
    return closingRows > 0 && !CashDayHasUnclosedTitles(connection, day);
}
