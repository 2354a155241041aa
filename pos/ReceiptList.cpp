/*
 * Holds the statement of the reprint list, turns the typed filter into its parameters and words
 * the totals line. ReceiptListParams checks the dates first, then the sale, then the series, and
 * stops at the first refusal. The names it fills must match the placeholders of kReceiptListSql.
 */
#include "pos/ReceiptList.h"

#include "platform/dataset/DisplayFormat.h"

// The payments are summed in a subselect, so several payments do not multiply the sale's row;
// 50.00 and 10.00 paid with 8.20 change give 51.80. A BY_ parameter of 0 switches its filter off,
// whatever the number beside it.
const QString kReceiptListSql = QStringLiteral(
    "SELECT CAST(' ' AS CHAR(1)) AS X, POS.PST_ID, POS.POS_NUMBER, POS.POS_SERIE, PEO.PEO_NAME, POS.SYS_DATE, "
    "(SELECT COALESCE(SUM(PSP.PSP_VALUEBUY), 0) FROM POINTSALEXPAYMENT PSP WHERE PSP.POS_ID = POS.POS_ID "
    "AND PSP.PST_ID = POS.PST_ID) - COALESCE(POS.POS_VLRRTROCO, 0) AS VALOR_TOTAL, "
    "POS.POS_VLRRECEBIDO, POS.POS_VLRRTROCO, POS.POS_KEYACCESS, POS.POS_ID, "
    "CASE WHEN POS.POS_CANCEL = 'S' THEN 'SIM' ELSE 'NAO' END AS POS_CANCEL "
    "FROM POINTSALE POS LEFT JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
    "WHERE POS.SYS_DATE BETWEEN :START_DATE AND :END_DATE AND (POS.POS_CANCEL = 'N' OR POS.POS_CANCEL IS NULL) "
    "AND POS.POS_KEYACCESS IS NOT NULL AND POS.POS_INUTILIZED IS NULL "
    "AND (CAST(:BY_SERIES AS INTEGER) = 0 OR POS.POS_SERIE = CAST(:SERIES AS INTEGER)) "
    "AND (CAST(:BY_SALE AS INTEGER) = 0 OR POS.POS_ID = CAST(:SALE AS INTEGER)) "
    "ORDER BY POS.POS_NUMBER, POS.PST_ID");

OutcomeWith<QVariantMap> ReceiptListParams(const ReceiptListFilter& filter)
{
    OutcomeWith<QVariantMap> out;
    // Only the Outcome part of the result is replaced; the parameter map stays empty on a refusal.
    const auto refuse = [&out](const QString& field, const QString& message) {
        static_cast<Outcome&>(out) = Outcome::Refusal(field, message);
        return out;
    };
    if (!filter.start.isValid())
        return refuse(QStringLiteral("dtStartEcf"), QStringLiteral("Informe a Data Inicial !"));
    if (!filter.end.isValid())
        return refuse(QStringLiteral("dtEndEcf"), QStringLiteral("Informe a Data Final !"));
    // The flags start true because toInt is skipped for empty text; "12a" or a number too large
    // for an int clears them.
    bool saleOk = true, seriesOk = true;
    const QString sale = filter.sale.trimmed(), series = filter.series.trimmed();
    const int saleId = sale.isEmpty() ? 0 : sale.toInt(&saleOk);
    const int seriesNo = series.isEmpty() ? 0 : series.toInt(&seriesOk);
    if (!saleOk)
        return refuse(QStringLiteral("SALE"), QStringLiteral("Informe um número de venda válido!"));
    if (!seriesOk)
        return refuse(QStringLiteral("SERIES"), QStringLiteral("Informe uma série válida!"));
    // The BY_ flags tell a typed "0" from an empty field: both give the number 0, but only the
    // typed one filters.
    out.value = {{QStringLiteral("START_DATE"), filter.start},
                 {QStringLiteral("END_DATE"), filter.end},
                 {QStringLiteral("BY_SERIES"), series.isEmpty() ? 0 : 1},
                 {QStringLiteral("SERIES"), seriesNo},
                 {QStringLiteral("BY_SALE"), sale.isEmpty() ? 0 : 1},
                 {QStringLiteral("SALE"), saleId}};
    return out;
}

QString ReceiptListTotalsText(Money sales, Money cancelled)
{
    const QString format = QStringLiteral("R$ ,0.00");
    // The net is worked out here: sales of 100.00 with 20.00 cancelled show 80.00.
    return QStringLiteral("Valor Cancel: ") + DisplayFormat::FormatMoney(format, cancelled) +
           QStringLiteral("   /    Valor Vendas: ") + DisplayFormat::FormatMoney(format, sales) + QStringLiteral("   /   ") +
           QStringLiteral("Venda Liquida: ") + DisplayFormat::FormatMoney(format, sales - cancelled);
}
