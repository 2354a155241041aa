/*
 * Lists the receivables of one order and turns the rows marked "X" into trade duplicates in the
 * module's print sets. The two functions meet only in cdsSearchAccReceivable: one opens it, the
 * other walks it, so the list must be open before anything is printed. The query returns X as a
 * blank on each row, so the marks have to be set on the open list between the two calls. Reopening
 * the list loses them.
 */
#include "sales/printing/OrderDuplicates.h"

#include "core/printing/TradeDuplicate.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "sales/TDmOrderSale.h"
#include "sales/printing/OrderPrintSet.h"

#include <vector>

namespace {

// The receivable list of the duplicate print: the title with its customer, company,
// payment (the title's own, else its invoice's, order's or counter sale's) and bank,
// restricted to one order.
const char* const kReceivablesSql =
    "SELECT CAST(' ' AS CHAR(1)) AS X, "
    "CASE WHEN PAY.PAY_GERBILLET = 'S' THEN ACR.ACR_ID || ACR.ACR_NUMBERPARC ELSE CAST(ACR.ACR_ID AS VARCHAR(30)) END AS ACR_ID, "
    "ACR.ACR_SYSDATE, ACR.ACR_DATEPAYMENT, ACR.ACR_VALUE, "
    "PEO.PEO_ID, PEO.PEO_NAME, PEO.PEO_FANTASY, PEO.PEO_ADDRESS, PEO.PEO_NEIGHBOR, PEO.PEO_TELEPHONE1, PEO.PEO_DOC, "
    "PEO.PEO_INSESTADUAL, PEO.PEO_COMPLETION, PEO.PEO_EMAIL, PEO.PEO_NUMBER, PEO.PEO_TYPE, PEO.PEO_CEP, CIT.CIT_NAME, "
    "CIT.CIT_UF, ACR.ODS_ID, ACR.DVS_ID, DVS.DVS_NUMBER, DVS.DVS_DATE, ACR.ACR_NUMBERPARC, ACR.ACR_VALUEDOWNLOADED, "
    "USU.USU_LOGIN, ACR.ACR_STATUS, ACR.ACR_DATEVENCTO, COP.COP_ID, COP.COP_NAME, COP.COP_FANTASY, COP.COP_TYPE, "
    "COP.COP_ADDRESS, COP.COP_NUMBER, COP.COP_COMPLETION, COP.COP_NEIGHBOR, COP.COP_DOC, COP.COP_INSESTADUAL, "
    "COP.COP_TELEPHONE1, COP.COP_CEP, CIT1.CIT_NAME AS CITCOMPANY, CIT1.CIT_UF AS CITUF, "
    "BAN.BAN_ID, BAN.BAN_AGEN, BAN.BAN_ACCOUNT, BAN.BAN_NUMBERBANK, BAN.BAN_DIGIT, BAN.BAN_CART, "
    "PAY.PAY_GERBILLET, PAY.PAY_ID, "
    "CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) = 0 THEN PAY.PAY_DESCRIPTION "
    "ELSE PAY.PAY_DESCRIPTION || '  ' || PAY.PAY_QTDEPARCEL || 'X' END || "
    "COALESCE('-' || (SELECT FIRST 1 PTC.PTC_BANDEIRA FROM POINTSALECARD PTC WHERE PTC.POS_ID = POS.POS_ID "
    "AND PTC.PST_ID = POS.PST_ID AND PTC.PAY_ID = PAY.PAY_ID), ' ') AS PAY_DESCRIPTION, "
    "COALESCE(ACR.ACR_VALUEJURO, 0) AS ACR_VALUEJURO, ACR.ACR_VALUEMULTA, ACR.ACR_VALUEACRESCIMO, ACR.ACR_VALUEDISCOUNT, "
    "ACR.ACR_ID_LINK, ACR.ACR_NOTE, "
    "COALESCE(ACR.ACR_VALUE, 0) - COALESCE(ACR.ACR_VALUEDOWNLOADED, 0) + COALESCE(ACR.ACR_VALUEJURO, 0) + "
    "COALESCE(ACR.ACR_VALUEMULTA, 0) + COALESCE(ACR.ACR_VALUEACRESCIMO, 0) - COALESCE(ACR.ACR_VALUEDISCOUNT, 0) AS TOTAL, "
    "AGB.AGB_NUMBER, AGB.AGB_DESCRIPTION, ACR.ACR_ID AS NUM_TIT, ACR.ACR_ID AS TITULO, ACR.ACR_DATEREDUCTION, "
    "ACR.ACR_GROUPED, "
    "CASE WHEN ACR.ACR_PRINTBILLET = 'S' THEN 'SIM' ELSE 'NÃO' END AS ACR_PRINTBILLET, "
    "CASE WHEN ACR.ACR_REMDESCTO = 'S' THEN 'SIM' ELSE 'NÃO' END AS ACR_REMDESCTO, "
    "CASE WHEN ACR.ACR_REMESSA = 'S' THEN 'SIM' ELSE 'NÃO' END AS ACR_REMESSA, "
    "COALESCE(POS.POS_CCF, POS.POS_ID) AS POS_CCF, ACR.POS_ID, ACR.PST_ID, ACR.ACR_REENVIO, ACR.ACR_LINDIGIT, "
    "PAY.PAY_CREDITDEBIT, AGB.AGB_LOCPAYMENT, POS.POS_NUMBER "
    "FROM ACCOUNTRECEIVABLE ACR "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ACR.COP_ID "
    "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
    "LEFT JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACR.TPT_ID AND TPT.TPT_STATUS = 'A' "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID AND DVS.DVS_STATUS NOT IN ('I', 'C') "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID AND POS.POS_STATUS <> 'I' "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, "
    "(SELECT FIRST 1 PSP.PAY_ID FROM POINTSALEXPAYMENT PSP WHERE PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID)) "
    "LEFT JOIN BANK BAN ON BAN.BAN_ID = PAY.BAN_ID "
    "LEFT JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "INNER JOIN USERS USU ON USU.USU_ID = ACR.USU_ID "
    "WHERE ACR.ACR_STATUS <> 'I' AND (ACR.POS_ID IS NULL OR POS.POS_ID IS NOT NULL) AND ACR.ODS_ID = :ODS_ID "
    "ORDER BY ACR.ACR_ID";

} // namespace

// Titles with status 'I' are left out, and so is a title tied to a counter sale when the POINTSALE
// join finds no row for it, as for a sale with status 'I'. The inner joins also drop a title that
// lacks its company, customer, city, user or payment row. TOTAL counts nulls as zero: value 100,
// downloaded 30, interest 2, fine 1, no surcharge and discount 3 give 70.
void OpenOrderReceivables(TDmOrderSale& m, int orderId)
{
    ClientDataSet* list = m.cdsSearchAccReceivable;
    list->Close();
    // Decoded as UTF-8 because the statement holds the literal 'NÃO'; read as Latin-1 its accented
    // letter would become two characters.
    list->SetCommandText(QString::fromUtf8(kReceivablesSql));
    list->SetParam(QStringLiteral("ODS_ID"), orderId);
    list->Open();
    ClientDataSet* company = m.cdsCompany;
    company->Close();
    // The list stands on its first row right after Open, so this is the company of the lowest
    // ACR_ID. With no titles there is no row to read, and 0 is bound instead.
    company->SetParam(QStringLiteral("COP_ID"), list->IsEmpty() ? 0 : list->FieldByName(QStringLiteral("COP_ID"))->asInteger());
    company->Open();
}

// The print sets are reset before the list is looked at, so a call that finds no marked row
// returns false and does not keep the previous print.
bool PrintDuplicates(TDmOrderSale& m)
{
    ClientDataSet* list = m.cdsSearchAccReceivable;
    ResetDuplicateSets(*m.cdsDuplicate, *m.cdsItemDuplicate);
    // Lets the duplicate code run its own statements through this module. It holds the module by
    // reference, so it must not be kept beyond this call.
    const DuplicateQuery query = [&m](const QString& sql, const QVariantMap& params) { return m.Query(sql, params); };
    bool filled = false;
    for (list->First(); !list->Eof(); list->Next()) {
        if (FieldText(list->FieldByName(QStringLiteral("X"))) != QLatin1String("X"))
            continue;
        // The list itself is passed, not a copy of the row, so its cursor must be on the marked
        // title here. With rows marked X, blank, X this runs twice.
        AppendTradeDuplicate(*list, *m.cdsDuplicate, *m.cdsItemDuplicate, query, DuplicateRules());
        filled = true;
    }
    // The loop leaves the list past its end; all three sets go back to their first row for whoever
    // reads them next.
    list->First();
    m.cdsDuplicate->First();
    m.cdsItemDuplicate->First();
    return filled;
}
