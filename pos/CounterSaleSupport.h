#pragma once
// What the sale screen's rules share inside the module: the statements over one sale
// (bound by POS_ID and PST_ID) and the conversions of field values into money.
// Internal to tivra_pos.

#include "platform/base/Money.h"

#include <QString>
#include <QVariant>


class DataField;

namespace countersale {

// Every item row of the sale: a cancelled item and its reversal row cancel out.
inline const QString kItemsTotalSql = QStringLiteral(
    "SELECT SUM(IPS_VALUETOT) FROM ITEMPOINTSALE WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID");
// The payments stored.
inline const QString kPaymentsTotalSql = QStringLiteral(
    "SELECT SUM(PSP_VALUEBUY) FROM POINTSALEXPAYMENT WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID");
// The linked (card or cheque) payments stored: their count and sum.
inline const QString kLinkedPaymentsSql = QStringLiteral(
    "SELECT COUNT(*) AS EXIST, SUM(PSP.PSP_VALUEBUY) AS LINKED FROM POINTSALEXPAYMENT PSP "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
    "WHERE PSP.POS_ID = :POS_ID AND PSP.PST_ID = :PST_ID AND PAY.PAY_VINCULADO = 'S'");
// The approximate taxes of the items sold (neither a cancelled item nor its reversal).
inline const QString kTaxTotalSql = QStringLiteral(
    "SELECT SUM(IPS_VALTRI) FROM ITEMPOINTSALE WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID AND IPS_VALUEUNIT > 0 "
    "AND COALESCE(IPS_CANCEL, 'N') <> 'S'");
// The payments grouped as the fiscal printer takes them, smallest first.
inline const QString kPaymentGroupsSql = QStringLiteral(
    "SELECT PAY.PAY_VINCULADO, PAY.PAY_ECF, PAY.PAY_INTBILLET, PAY.PAY_TEF, SUM(PSP.PSP_VALUEBUY) AS PSP_VALUEBUY "
    "FROM POINTSALEXPAYMENT PSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
    "WHERE PSP.POS_ID = :POS_ID AND PSP.PST_ID = :PST_ID "
    "GROUP BY PAY.PAY_VINCULADO, PAY.PAY_ECF, PAY.PAY_INTBILLET, PAY.PAY_TEF ORDER BY 5");
// An NCM the NCM table holds.
inline const QString kNcmKnownSql = QStringLiteral(
    "SELECT FIRST 1 TBT_ID FROM TRIBUTEXPRODUCT WHERE TBT_NCM = :NCM AND COALESCE(TBT_STATUS, 'A') = 'A'");

// A null reads as 0; a FLOAT column (quantities) rounded to four places.
Money MoneyOf(const DataField* field);
Money VariantMoneyOf(const QVariant& value);

} // namespace countersale
