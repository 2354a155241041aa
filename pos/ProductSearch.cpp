/*
 * Builds and runs the product lookup of the price query. RunProductSearch has ProductSearchSql
 * choose the statement for the search kind, binds the company and the search text, and opens the
 * caller's dataset on the result. ProductSearchPattern turns typed text into the LIKE pattern of a
 * description search.
 */
#include "pos/ProductSearch.h"

#include "platform/dataset/ClientDataSet.h"

QString ProductSearchSql(ProductSearchKind kind, bool priceLocked)
{
    // The inner joins leave out a product without an active tax rule for this company, and a
    // product with two matching rules comes back as two rows.
    QString sql = QStringLiteral(
        "SELECT PRD.PRD_ID AS CODIGO, PRD.PRD_BARCODE AS EAN, TRIM(PRD.PRD_DESCRIPTION) AS DESCRICAO, "
        "TRIM(PRD.PRD_DESCRIPRED) AS DESCREDUZIDA, PRD.PRD_EMBSALE AS EMBALAGEM, PRD.PRD_PRICESALE AS PRECODEVENDA, "
        "PRD.PRD_PESADO AS PESADOFRACIONADO, IFG.IFG_ALIQUOTA AS ALIQUOTA, PRD.PRD_PRPROMOTION AS OFERTA, "
        "PRD.PRD_DTPROMOTION AS VALIDADEOFERTA, CFO.CFO_CODE AS CFOP "
        "FROM PRODUCT PRD "
        "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID AND FGA.FGA_STATUS = 'A' "
        "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_STATUS = 'A' "
        "AND IFG.IFG_FINALITY = '17' AND IFG.COP_ID = :COP_ID "
        "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
        "WHERE PRD.PRD_STATUS = 'A'");
    // The bar code as stored (the index finds it); the description containing the text.
    if (kind == ProductSearchKind::Barcode)
        sql += QStringLiteral(" AND PRD.PRD_BARCODE = :TEXT");
    else
        sql += QStringLiteral(" AND TRIM(PRD.PRD_DESCRIPTION) LIKE :PATTERN ESCAPE '\\'");
    // A NULL price fails this comparison too, so unpriced products drop out along with zero ones.
    if (priceLocked)
        sql += QStringLiteral(" AND PRD.PRD_PRICESALE > 0");
    return sql;
}

QString ProductSearchPattern(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("%");
    QString escaped;
    for (QChar c : t) {
        // The backslash is the statement's ESCAPE character, so it needs escaping itself; "5%_A"
        // becomes "%5\%\_A%".
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

void RunProductSearch(ClientDataSet& dataSet, ProductSearchKind kind, const QString& text, bool priceLocked, int companyId)
{
    dataSet.Close();
    dataSet.SetCommandText(ProductSearchSql(kind, priceLocked));
    // The two kinds bind different names, TEXT or PATTERN, so a previous search's parameters are
    // cleared first.
    dataSet.ClearParams();
    dataSet.SetParam(QStringLiteral("COP_ID"), companyId);
    if (kind == ProductSearchKind::Barcode)
        dataSet.SetParam(QStringLiteral("TEXT"), text.trimmed().isEmpty() ? QStringLiteral("%") : text.trimmed());
    else
        dataSet.SetParam(QStringLiteral("PATTERN"), ProductSearchPattern(text));
    dataSet.Open();
}
