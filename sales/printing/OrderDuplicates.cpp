#include "sales/printing/OrderDuplicates.h"

#include "core/helpers/NumberWords.h"
#include "core/helpers/StateRegistration.h"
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

// The goods of the duplicate, summed by product and unit price, per source document.
const char* const kOrderLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IOS.IOS_QUANTIDY), IOS.IOS_VALUEUNIT, SUM(IOS.IOS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMORDERSALE IOS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
    "WHERE IOS.ODS_ID = :ID GROUP BY PRD.PRD_DESCRIPTION, IOS.IOS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";
const char* const kSaleLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IPS.IPS_QUANTIDY), IPS.IPS_VALUEUNIT, SUM(IPS.IPS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMPOINTSALE IPS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "
    "WHERE IPS.POS_ID = :ID AND IPS.PST_ID IS NOT DISTINCT FROM :PST AND IPS.IPS_VALUEUNIT >= 0 "
    "GROUP BY PRD.PRD_DESCRIPTION, IPS.IPS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";
const char* const kInvoiceLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IDS.IDS_QUANTIDY), IDS.IDS_VALUEUNIT, SUM(IDS.IDS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMDRIVESALE IDS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID "
    "WHERE IDS.DVS_ID = :ID GROUP BY PRD.PRD_DESCRIPTION, IDS.IDS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";

const char* const kCepMask = "99.999-999;0;_";
const char* const kPhoneMask = "(99)9999-9999;0;_";
const char* const kCnpjMask = "99.999.999/9999-99;0;_";
const char* const kCpfMask = "999.999.999-99;0;_";

// A duplicate's lines stand in a table of this many rows.
const int kDuplicateLines = 14;

std::vector<FieldDef> duplicateColumns()
{
    const FieldType text = FieldType::String;
    return {PrintColumn("COP_NAME", text, 60), PrintColumn("COP_ADDRESS", text, 60), PrintColumn("COP_NEIGHBOR", text, 60),
            PrintColumn("CITCOMPANY", text, 60), PrintColumn("CITUF", text, 2), PrintColumn("COP_CEP", text, 12),
            PrintColumn("COP_TELEPHONE1", text, 20), PrintColumn("COP_DOC", text, 20), PrintColumn("COP_INSESTADUAL", text, 20),
            PrintColumn("ACR_ID", text, 12), PrintColumn("TOTAL", FieldType::Money), PrintColumn("ACR_DATEVENCTO", text, 10),
            PrintColumn("PEO_NAME", text, 60), PrintColumn("PEO_ADDRESS", text, 60), PrintColumn("PEO_NEIGHBOR", text, 60),
            PrintColumn("CIT_NAME", text, 60), PrintColumn("PEO_CEP", text, 12), PrintColumn("CIT_UF", text, 2),
            PrintColumn("PEO_TELEPHONE1", text, 20), PrintColumn("PEO_DOC", text, 20), PrintColumn("PEO_INSESTADUAL", text, 20),
            PrintColumn("ACR_DATE", text, 10), PrintColumn("FATNBR", FieldType::Integer), PrintColumn("VALUEEXT", text, 300),
            PrintColumn("ODP_ID", FieldType::Integer)};
}

std::vector<FieldDef> lineColumns()
{
    const FieldType text = FieldType::String;
    return {PrintColumn("FATNBR", FieldType::Integer), PrintColumn("PRODUTO", text, 50),
            PrintColumn("PRD_ID", FieldType::Integer), PrintColumn("QTDE", text, 20),
            PrintColumn("VLRUNIT", FieldType::Money), PrintColumn("VLRTOT", FieldType::Money),
            PrintColumn("PARCELA", text, 12), PrintColumn("PRD_CODFISCAL", text, 50)};
}

void reset(ClientDataSet* cds, const std::vector<FieldDef>& columns)
{
    cds->Close();
    cds->CreateDataSet(columns);
}

// The amount in words between the asterisks; a title of nothing has no words.
QString valueInWords(Money total)
{
    const Money centavos = total.rounded(2, Rounding::HalfEven);
    const QString words = centavos >= Money::fromUnits(100) ? MoneyToWords(centavos) : QString();
    return QStringLiteral("*****") + words + QStringLiteral("*****");
}

} // namespace

void OpenOrderReceivables(TDmOrderSale& m, int orderId)
{
    ClientDataSet* list = m.cdsSearchAccReceivable;
    list->Close();
    list->SetCommandText(QString::fromUtf8(kReceivablesSql));
    list->SetParam(QStringLiteral("ODS_ID"), orderId);
    list->Open();
    ClientDataSet* company = m.cdsCompany;
    company->Close();
    company->SetParam(QStringLiteral("COP_ID"), list->IsEmpty() ? 0 : list->FieldByName(QStringLiteral("COP_ID"))->asInteger());
    company->Open();
}

bool PrintDuplicates(TDmOrderSale& m)
{
    ClientDataSet* list = m.cdsSearchAccReceivable;
    ClientDataSet* dup = m.cdsDuplicate;
    ClientDataSet* lines = m.cdsItemDuplicate;
    reset(dup, duplicateColumns());
    reset(lines, lineColumns());
    const auto r = [list](const char* n) { return list->FieldByName(QString::fromLatin1(n)); };
    const auto d = [dup](const char* n) { return dup->FieldByName(QString::fromLatin1(n)); };
    const auto l = [lines](const char* n) { return lines->FieldByName(QString::fromLatin1(n)); };
    bool filled = false;
    for (list->First(); !list->Eof(); list->Next()) {
        if (FieldText(r("X")) != QLatin1String("X"))
            continue;
        const int title = r("TITULO")->asInteger();
        dup->Append();
        for (const char* n : {"COP_NAME", "COP_ADDRESS", "COP_NEIGHBOR", "CITCOMPANY", "CITUF", "COP_TELEPHONE1", "COP_DOC",
                              "COP_INSESTADUAL", "PEO_NAME", "PEO_ADDRESS", "PEO_NEIGHBOR", "CIT_NAME", "CIT_UF"})
            d(n)->setAsString(r(n)->asString());
        d("COP_CEP")->setAsString(FormatMaskText(QString::fromLatin1(kCepMask), r("COP_CEP")->asString()));
        d("PEO_CEP")->setAsString(FormatMaskText(QString::fromLatin1(kCepMask), r("PEO_CEP")->asString()));
        d("PEO_TELEPHONE1")->setAsString(FormatMaskText(QString::fromLatin1(kPhoneMask), r("PEO_TELEPHONE1")->asString()));
        // FATNBR links the lines: the title's own key, which the list's ACR_ID is not
        // when the payment prints bank slips (the instalment follows the key there).
        d("FATNBR")->setAsInteger(title);
        d("ACR_ID")->setAsString(r("ACR_ID")->asString().trimmed() + QLatin1Char('/') + r("ACR_NUMBERPARC")->asString());
        const Money paid = FieldMoney(r("ACR_VALUEDOWNLOADED"));
        const Money total = paid > Money() ? paid : FieldMoney(r("TOTAL"));
        d("TOTAL")->setAsMoney(total);
        const int source = !r("ODS_ID")->isNull() && r("ODS_ID")->asInteger() != 0 ? r("ODS_ID")->asInteger()
                           : !r("DVS_ID")->isNull() && r("DVS_ID")->asInteger() != 0 ? r("DVS_ID")->asInteger()
                                                                                      : r("POS_ID")->asInteger();
        d("ODP_ID")->setAsInteger(source);
        d("ACR_DATEVENCTO")->setAsString(DisplayFormat::DateText(r("ACR_DATEVENCTO")->asDate()));
        const bool person = r("PEO_TYPE")->asInteger() == 0;
        d("PEO_DOC")->setAsString(
            FormatMaskText(QString::fromLatin1(person ? kCpfMask : kCnpjMask), r("PEO_DOC")->asString()));
        d("PEO_INSESTADUAL")->setAsString(person ? QStringLiteral("ISENTO")
                                                 : FormatStateRegistration(r("PEO_INSESTADUAL")->asString(),
                                                                           r("CIT_UF")->asString()));
        d("ACR_DATE")->setAsString(DisplayFormat::DateText(r("ACR_SYSDATE")->asDate()));
        d("VALUEEXT")->setAsString(valueInWords(total));
        dup->Post();
        filled = true;

        const char* sql = nullptr;
        QVariantMap params;
        bool blankLines = false;
        if (!r("ODS_ID")->isNull() && r("ODS_ID")->asInteger() != 0) {
            sql = kOrderLinesSql;
            params.insert(QStringLiteral("ID"), r("ODS_ID")->asInteger());
            blankLines = true;
        } else if (!r("POS_ID")->isNull() && r("POS_ID")->asInteger() != 0) {
            sql = kSaleLinesSql;
            params.insert(QStringLiteral("ID"), r("POS_ID")->asInteger());
            params.insert(QStringLiteral("PST"), r("PST_ID")->isNull() ? QVariant() : QVariant(r("PST_ID")->asInteger()));
        } else if (!r("DVS_ID")->isNull() && r("DVS_ID")->asInteger() != 0) {
            sql = kInvoiceLinesSql;
            params.insert(QStringLiteral("ID"), r("DVS_ID")->asInteger());
        }
        if (!sql)
            continue;
        const DbResult goods = m.Query(QString::fromLatin1(sql), params);
        const QString instalment = blankLines ? r("ACR_NUMBERPARC")->asString() : QString();
        for (int row = 0; row < goods.rowCount(); ++row) {
            lines->Append();
            l("PARCELA")->setAsString(instalment);
            l("FATNBR")->setAsInteger(title);
            l("PRODUTO")->setAsString(goods.value(row, 0).toString());
            l("QTDE")->setAsString(DisplayFormat::FormatMoney(QStringLiteral("#,0.00"), VariantMoney(goods.value(row, 1))));
            l("PRD_ID")->setAsInteger(goods.value(row, 4).toInt());
            const QString fiscal = goods.value(row, 5).toString().trimmed();
            l("PRD_CODFISCAL")->setAsString(fiscal.isEmpty() ? goods.value(row, 4).toString() : fiscal);
            l("VLRUNIT")->setAsMoney(VariantMoney(goods.value(row, 2)).abs());
            l("VLRTOT")->setAsMoney(VariantMoney(goods.value(row, 3)).abs());
            lines->Post();
        }
        if (blankLines && goods.rowCount() < kDuplicateLines - 1) {
            for (int n = goods.rowCount() + 1; n <= kDuplicateLines; ++n) {
                lines->Append();
                l("PARCELA")->setAsString(instalment);
                l("FATNBR")->setAsInteger(title);
                l("PRD_ID")->setAsInteger(n);
                lines->Post();
            }
        }
    }
    list->First();
    dup->First();
    lines->First();
    return filled;
}
