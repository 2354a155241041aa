/*
 * Builds the SQL and parameters of the receivables search from a filter, and reads the interest
 * rate setting. The column list is fixed and has the database compute interest and total; the
 * filter adds conditions to one WHERE text while the matching values go into a parameter map, so
 * the two must grow together. Filter values are bound, not pasted into the SQL. The rate parser
 * accepts only what the query's cast can hold unchanged.
 */
#include "finance/ReceivableSearch.h"

#include "platform/dataset/DisplayFormat.h"

namespace {

// The interest of a row, exact at five places as the database computes it: applied
// while the switch is on, to an unpaid title past its due date.
const char* const kInterest =
    "CASE WHEN :JUROS = 1 AND ACR.ACR_DATEPAYMENT IS NULL AND CURRENT_DATE - ACR.ACR_DATEVENCTO > 0 "
    "THEN ROUND(((COALESCE(ACR.ACR_VALUE, 0) * CAST(:RISEDAY AS DECIMAL(5,3)) / 100) / 30) "
    "* (CURRENT_DATE - ACR.ACR_DATEVENCTO), 2) ELSE COALESCE(ACR.ACR_VALUEJURO, 0) END";

// Brings both branches to cents, the computed interest and the stored one. At a rate of 3, a title
// of 1000 that is 15 days late gives 1000 * 3 / 100 / 30 * 15 = 15.00; the rate is thus a
// percentage for 30 days.
QString interestCents()
{
    return QStringLiteral("CAST(%1 AS DECIMAL(15,2))").arg(QString::fromLatin1(kInterest));
}

// Uses the same interest expression as the ACR_VALUEJURO column, so the total and that column
// agree to the cent. Value 1000, received 200, interest 15, surcharge 5 and discount 10 give 810;
// a NULL amount counts as 0.
QString totalExpression()
{
    return QStringLiteral("CAST(COALESCE(ACR.ACR_VALUE, 0) - COALESCE(ACR.ACR_VALUEDOWNLOADED, 0) + %1 "
                          "+ COALESCE(ACR.ACR_VALUEMULTA, 0) + COALESCE(ACR.ACR_VALUEACRESCIMO, 0) "
                          "- COALESCE(ACR.ACR_VALUEDISCOUNT, 0) AS DECIMAL(15,2))")
        .arg(interestCents());
}

// Only 'S' gives SIM; NULL falls to the ELSE branch and reads NÃO.
QString yesNo(const char* column, const char* as)
{
    return QStringLiteral("CAST(CASE WHEN %1 = 'S' THEN 'SIM' ELSE 'NÃO' END AS VARCHAR(3)) AS %2")
        .arg(QString::fromLatin1(column), QString::fromLatin1(as));
}

// ACR_ID is text here and may have the instalment number attached, so the plain title number is
// given again as NUM_TIT, TITULO and IDACR. X starts blank; BuildDuplicates looks for a mark in a
// column of that name. The interest expression is pasted in twice, so :JUROS and :RISEDAY each
// occur more than once.
QString selectList()
{
    return QStringLiteral(
               "SELECT CAST(' ' AS CHAR(1)) AS X, "
               "CAST(CASE WHEN PAY.PAY_GERBILLET = 'S' THEN ACR.ACR_ID || COALESCE(ACR.ACR_NUMBERPARC, '') "
               "ELSE ACR.ACR_ID END AS VARCHAR(22)) AS ACR_ID, "
               "ACR.ACR_SYSDATE, ACR.ACR_DATEPAYMENT, ACR.ACR_VALUE, "
               "PEO.PEO_ID, PEO.PEO_NAME, PEO.PEO_FANTASY, PEO.PEO_ADDRESS, PEO.PEO_NEIGHBOR, PEO.PEO_TELEPHONE1, "
               "PEO.PEO_DOC, PEO.PEO_INSESTADUAL, PEO.PEO_CEP, PEO.PEO_TYPE, PEO.PEO_COMPLETION, PEO.PEO_EMAIL, "
               "PEO.PEO_NUMBER, ACR.ODS_ID, ACR.DVS_ID, CAST(DVS.DVS_NUMBER AS INTEGER) AS DVS_NUMBER, DVS.DVS_DATE, "
               "ACR.ACR_NUMBERPARC, ACR.ACR_VALUEDOWNLOADED, USU.USU_LOGIN, ACR.ACR_STATUS, ACR.ACR_DATEVENCTO, "
               "CIT.CIT_NAME, CIT.CIT_UF, COP.COP_ID, COP.COP_NAME, COP.COP_TYPE, COP.COP_FANTASY, COP.COP_ADDRESS, "
               "COP.COP_NUMBER, COP.COP_COMPLETION, COP.COP_NEIGHBOR, COP.COP_DOC, COP.COP_INSESTADUAL, "
               "COP.COP_TELEPHONE1, COP.COP_CEP, CITCOP.CIT_NAME AS CITCOMPANY, CITCOP.CIT_UF AS CITUF, "
               "BAN.BAN_NUMBERBANK, BAN.BAN_AGEN, BAN.BAN_AGENDIGIT, BAN.BAN_ACCOUNT, BAN.BAN_DIGIT, BAN.BAN_CART, "
               "BAN.BAN_MOD, BAN.BAN_CONV, BAN.BAN_NOTE, ")
           + yesNo("PAY.PAY_GERBILLET", "PAY_GERBILLET")
           + QStringLiteral(
               ", PAY.PAY_ID, "
               "CAST(TRIM(PAY.PAY_DESCRIPTION) "
               "|| CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) <> 0 THEN ' ' || PAY.PAY_QTDEPARCEL || 'X' ELSE '' END "
               "|| COALESCE('-' || (SELECT FIRST 1 PTC.PTC_BANDEIRA FROM POINTSALECARD PTC "
               "WHERE PTC.POS_ID = ACR.POS_ID AND PTC.PST_ID = ACR.PST_ID AND PTC.PAY_ID = PAY.PAY_ID), '') "
               "AS VARCHAR(120)) AS PAY_DESCRIPTION, ")
           + interestCents()
           + QStringLiteral(
               " AS ACR_VALUEJURO, ACR.ACR_VALUEMULTA, ACR.ACR_VALUEACRESCIMO, ACR.ACR_VALUEDISCOUNT, ACR.ACR_ID_LINK, "
               "ACR.ACR_NOTE, ")
           + totalExpression()
           + QStringLiteral(
               " AS TOTAL, AGB.AGB_NUMBER, AGB.AGB_DESCRIPTION, ACR.ACR_ID AS NUM_TIT, ACR.ACR_DATEREDUCTION, "
               "ACR.ACR_GROUPED, ")
           + yesNo("ACR.ACR_PRINTBILLET", "ACR_PRINTBILLET") + QStringLiteral(", ")
           + yesNo("ACR.ACR_REMESSA", "ACR_REMESSA") + QStringLiteral(", ")
           + yesNo("ACR.ACR_REMDESCTO", "ACR_REMDESCTO")
           + QStringLiteral(
               ", CAST(CASE WHEN COALESCE(POS.POS_CCF, ACR.POS_ID) IS NULL THEN NULL "
               "WHEN POS.POS_NUMBER >= 1 THEN COALESCE(POS.POS_CCF, ACR.POS_ID) || '-' || POS.POS_NUMBER "
               "ELSE COALESCE(POS.POS_CCF, ACR.POS_ID) END AS VARCHAR(30)) AS POS_CCF, "
               "ACR.POS_ID, ACR.PST_ID, ACR.ACR_ID AS TITULO, ACR.ACR_REENVIO, ACR.ACR_LINDIGIT, PAY.PAY_CREDITDEBIT, "
               "AGB.AGB_LOCPAYMENT, POS.POS_NUMBER, ACR.ACR_ID AS IDACR, ODS.ODS_NUMBER, ACR.ACR_SYSDATE AS ENTRYDATE, "
               "ACR.PEO_ID AS TITLE_PEO_ID, ACR.COP_ID AS TITLE_COP_ID ");
}

// The INNER JOINs decide which titles can appear at all: one without a matching company, customer,
// user, city or payment form drops out. The payment form is the first found on title, invoice,
// order and sale line, the last only where the sale has no order; that join must therefore follow
// the ones it reads from. An invoice with status 'I' or 'C' is treated as absent, because the test
// sits in its LEFT JOIN.
const char* const kFrom =
    "FROM ACCOUNTRECEIVABLE ACR "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ACR.COP_ID "
    "INNER JOIN CITY CITCOP ON CITCOP.CIT_ID = COP.CIT_ID "
    "LEFT JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACR.TPT_ID AND TPT.COP_ID = ACR.COP_ID AND TPT.TPT_STATUS = 'A' "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID AND DVS.COP_ID = ACR.COP_ID "
    "AND DVS.DVS_STATUS <> 'I' AND DVS.DVS_STATUS <> 'C' "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID AND ODS.COP_ID = ACR.COP_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID "
    "LEFT JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = ACR.POS_ID AND PSP.PST_ID = ACR.PST_ID AND PSP.PSP_ID = ACR.PSP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, "
    "CASE WHEN POS.ODS_ID IS NULL THEN PSP.PAY_ID END) "
    "LEFT JOIN BANK BAN ON BAN.BAN_ID = PAY.BAN_ID "
    "LEFT JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "INNER JOIN USERS USU ON USU.USU_ID = ACR.USU_ID ";

// BETWEEN includes both ends. The placeholders are formed from `name`, so each call needs its own:
// DUE gives :DUE_START and :DUE_END.
void range(QString& where, QVariantMap& params, const char* column, const char* name, const DateRange& r)
{
    if (!r.applies())
        return;
    const QString n = QString::fromLatin1(name);
    where += QStringLiteral(" AND %1 BETWEEN :%2_START AND :%2_END").arg(QString::fromLatin1(column), n);
    params.insert(n + QStringLiteral("_START"), r.start);
    params.insert(n + QStringLiteral("_END"), r.end);
}

// 0 or less means the filter field is not set, so no condition is added.
void equal(QString& where, QVariantMap& params, const char* column, const char* name, qint64 value)
{
    if (value <= 0)
        return;
    where += QStringLiteral(" AND %1 = :%2").arg(QString::fromLatin1(column), QString::fromLatin1(name));
    params.insert(QString::fromLatin1(name), value);
}

} // namespace

SqlWithParams BuildReceivableSearch(const ReceivableFilter& f)
{
    SqlWithParams out;
    QVariantMap& p = out.params;
    // Bound for every search, since the fixed column list names both even when interest is off.
    p.insert(QStringLiteral("JUROS"), f.interest ? 1 : 0);
    p.insert(QStringLiteral("RISEDAY"), QVariant::fromValue(f.rate));

    // Titles of a cancelled sale are hidden even while the title itself is still active. COALESCE
    // lets a NULL sale status pass, where a plain <> would not be true.
    QString where = QStringLiteral("WHERE ACR.ACR_STATUS <> 'I' AND (POS.POS_ID IS NULL OR COALESCE(POS.POS_STATUS, '') <> 'I')");
    // A title due today is Due, not Overdue, which agrees with interest starting the day after.
    // Other statuses add no condition.
    switch (f.status) {
    case ReceivableStatus::Due:
    case ReceivableStatus::Overdue:
        where += QStringLiteral(" AND ACR.ACR_STATUS = 'O' AND ACR.ACR_DATEPAYMENT IS NULL");
        where += f.status == ReceivableStatus::Due ? QStringLiteral(" AND ACR.ACR_DATEVENCTO >= CURRENT_DATE")
                                                   : QStringLiteral(" AND ACR.ACR_DATEVENCTO < CURRENT_DATE");
        break;
    case ReceivableStatus::Paid:
        where += QStringLiteral(" AND ACR.ACR_DATEPAYMENT IS NOT NULL");
        break;
    }
    range(where, p, "ACR.ACR_SYSDATE", "EMISSION", f.emission);
    range(where, p, "ACR.ACR_DATEVENCTO", "DUE", f.due);
    range(where, p, "ACR.ACR_DATEPAYMENT", "PAYMENT", f.payment);

    equal(where, p, "ACR.COP_ID", "COP_ID", f.companyId);
    equal(where, p, "ACR.PEO_ID", "PEO_ID", f.customerId);
    equal(where, p, "PAY.PAY_ID", "PAY_ID", f.paymentId);
    equal(where, p, "ACR.TPT_ID", "TPT_ID", f.operationTypeId);
    if (!f.bankAccount.isEmpty()) {
        where += QStringLiteral(" AND BAN.BAN_ACCOUNT = :BAN_ACCOUNT");
        p.insert(QStringLiteral("BAN_ACCOUNT"), f.bankAccount);
    }
    // A search among paid titles also matches those whose ACR_ID_LINK holds the number.
    if (f.titleNumber > 0) {
        where += f.status == ReceivableStatus::Paid
                     ? QStringLiteral(" AND (ACR.ACR_GROUPED = :TITLE OR ACR.ACR_ID_LINK = :TITLE)")
                     : QStringLiteral(" AND ACR.ACR_GROUPED = :TITLE");
        p.insert(QStringLiteral("TITLE"), f.titleNumber);
    }
    equal(where, p, "ACR.ODS_ID", "ODS_ID", f.orderId);
    equal(where, p, "ODS.ODS_NUMBER", "ODS_NUMBER", f.orderNumber);
    // The cast makes this a comparison of numbers, not of text. An invoice with status 'I' or 'C'
    // is not found by its number, as the join leaves it out.
    equal(where, p, "CAST(DVS.DVS_NUMBER AS BIGINT)", "DVS_NUMBER", f.invoiceNumber);
    // One number is tried against three columns, so a sale can be found by POS_CCF, by its POS_ID
    // or by POS_NUMBER.
    if (f.couponNumber > 0) {
        where += QStringLiteral(" AND (POS.POS_CCF = :COUPON OR ACR.POS_ID = :COUPON OR POS.POS_NUMBER = :COUPON)");
        p.insert(QStringLiteral("COUPON"), f.couponNumber);
    }
    // PAY_GERBILLET splits the searches, so one run shows one kind or the other, and `anticipated`
    // is ignored for Others. NULL in ACR_REMDESCTO needs its own test, because <> 'S' is not true
    // for NULL.
    if (f.collection == CollectionKind::Others) {
        where += QStringLiteral(" AND PAY.PAY_GERBILLET = 'N'");
    } else {
        where += QStringLiteral(" AND PAY.PAY_GERBILLET = 'S'");
        where += f.anticipated ? QStringLiteral(" AND ACR.ACR_REMDESCTO = 'S'")
                               : QStringLiteral(" AND (ACR.ACR_REMDESCTO <> 'S' OR ACR.ACR_REMDESCTO IS NULL)");
    }
    // ACR.ACR_ID is the table's own column, not the text column of the same name in the list, so 9
    // sorts before 10; as the last key it settles ties.
    out.sql = selectList() + QString::fromLatin1(kFrom) + where + QStringLiteral(" ORDER BY ACR.ACR_DATEPAYMENT, ACR.ACR_DATEVENCTO, ACR.ACR_ID");
    return out;
}

// A blank setting means a rate of 1, whereas one that cannot be read is refused and quoted back in
// the message.
OutcomeWith<Money> ParseRiseDay(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {Outcome::Success(), Money::fromInt(1)};
    QString plain = t;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    // A comma is taken as the decimal sign, so "2,5" becomes 2.5. "1.234,5" would become 1.234.5,
    // and more than one point is refused.
    const std::optional<Money> rate = plain.count(QLatin1Char('.')) <= 1 ? Money::parse(plain) : std::nullopt;
    // Matches the DECIMAL(5,3) cast in the interest formula: 0 to 99.999 pass, while 100, -1 and
    // 0.1234 are refused. A fourth decimal would otherwise be lost in the cast, and the interest
    // would follow a rate other than the stored one.
    if (!rate || rate->isNegative() || *rate >= Money::fromInt(100) || rate->rounded(3) != *rate)
        return {Outcome::Refusal(QStringLiteral("RISEDAY"),
                                 QStringLiteral("O parâmetro de juros RISEDAY (\"%1\") não é um número válido: "
                                                "os juros não foram calculados.")
                                     .arg(t))};
    return {Outcome::Success(), *rate};
}

OutcomeWith<Money> ReadRiseDay(DbConnection& connection, int companyId)
{
    const QVariant v = connection.queryValue(
        QStringLiteral("SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = :COP_ID AND SP_CODE = 'RISEDAY'"),
        {{QStringLiteral("COP_ID"), companyId}});
    // A company with no RISEDAY row comes through as empty text and so gets the rate 1.
    return ParseRiseDay(v.isValid() ? v.toString() : QString());
}

QString FormatPanelAmount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral("R$ ,0.00"), value);
}
