/*
 * Turns the price list's filter into one SELECT and its parameters. A fixed head chooses columns
 * and products, each filter in use appends an AND condition, and the order is added last. Typed
 * values travel in `params`, never in the SQL text, so text and map must be executed together.
 * When only products in stock are wanted, the whole statement becomes a derived table that is
 * filtered once more.
 */
#include "registrations/PriceTableFilter.h"

#include "core/search/SearchStatement.h"

#include <QStringList>

namespace {

// The product columns the list shows, in the list's order. The stock is each
// product's sum over the view, asked per product along PRODUCTXSTOCK_IDX2: one row
// per product with no grouping sort over the whole catalogue.
const char* const kHead = "SELECT CAST(' ' AS VARCHAR(1)) AS X, PRD.SYS_DATE, PRD.PRD_ID, PRD.PRD_CODFISCAL, PRD.PRD_NCM, "
                          "CAST(COALESCE(PRD.PRD_DESCREFERENCE, PRD.PRD_DESCRIPTION) AS VARCHAR(100)) AS PRD_DESCRIPTION, "
                          "COALESCE(PRD.PRD_GARANTIA, 0) AS PRD_GARANTIA, PRD.PRD_BARCODE, "
                          "COALESCE(PRD.PRD_PRICESALE, 0) AS PRP_PRICESALE, COALESCE(PRD.PRD_PRPROMOTION, 0) AS PRD_PRPROMOTION, "
                          "PRD.PRD_DTPROMOTION, PRD.PRD_EMBSALE, "
                          "CAST(COALESCE((SELECT SUM(STK.STOK_ACCT) FROM PRODUCTXSTOCKACCOUNT STK WHERE STK.PRD_ID = PRD.PRD_ID), 0) "
                          "AS DECIMAL(15,8)) AS ESTOQUE, "
                          "CASE WHEN PRD.PRD_TYPEDISCOUNT = 'P' THEN CAST('%' AS VARCHAR(2)) ELSE CAST('R$' AS VARCHAR(2)) END AS TYPEDISCOUNT, "
                          "COALESCE(PRD.PRD_VALUEDISCOUNT, 0) AS VALUEDISCOUNT, PRD.FGA_ID AS \"Figura Fiscal\", "
                          "PRD.PRD_PESADO AS \"Pesado\", CAST('    ' AS VARCHAR(4)) AS ETIQUETA, PRD.PRD_DESCRIPRED, "
                          "PRD.PRD_DAYVALID AS \"Dias Validade\", PRD.PRD_MARK AS \"Marca\", "
                          "CAST(CASE WHEN PRD.PRD_CHECKLIST = 'S' THEN 'SIM' ELSE 'NÃO' END AS VARCHAR(3)) AS \"Conferido\", "
                          "FGA.FGA_DESCRIPTION "
                          "FROM PRODUCT PRD "
                          "LEFT JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "
                          "WHERE PRD.PRD_TIKET = 'S' AND PRD.PRD_STATUS <> 'I' AND 1 = 1";

// The pattern finds the text anywhere in the column. The LIKE conditions that use it carry ESCAPE
// '\', so a backslash in the pattern makes the next character literal.
QString contains(const QString& text)
{
    return QStringLiteral("%") + LikeLiteral(text) + QStringLiteral("%");
}

} // namespace

PriceTableStatement BuildPriceTableStatement(const PriceTableFilter& f)
{
    PriceTableStatement st;
    QString where;
    // Appends a condition and, when a name is given, its parameter. The leading AND fits because
    // the head already ends in a WHERE clause. Conditions with a second parameter insert that one
    // themselves.
    auto add = [&](const QString& condition, const QString& name = QString(), const QVariant& value = QVariant()) {
        where += QStringLiteral(" AND ") + condition;
        if (!name.isEmpty())
            st.params.insert(name, value);
    };
    if (f.productId != 0)
        add(QStringLiteral("PRD.PRD_ID = :PRD_ID"), QStringLiteral("PRD_ID"), f.productId);
    if (!f.description.isEmpty())
        add(QStringLiteral("PRD.PRD_DESCREFERENCE LIKE :DESCRIPTION ESCAPE '\\'"), QStringLiteral("DESCRIPTION"), contains(f.description));
    if (!f.fiscalCode.isEmpty())
        add(QStringLiteral("PRD.PRD_CODFISCAL LIKE :FISCALCODE ESCAPE '\\'"), QStringLiteral("FISCALCODE"), contains(f.fiscalCode));
    if (!f.brand.isEmpty())
        add(QStringLiteral("PRD.PRD_MARK LIKE :BRAND ESCAPE '\\'"), QStringLiteral("BRAND"), contains(f.brand));
    if (f.weighedOnly)
        add(QStringLiteral("PRD.PRD_PESADO = 'S'"));
    // A product with a null mark counts as not checked, as the list's own column shows it; a bare
    // comparison with 'N' would lose it. Any other filter value adds no condition.
    if (f.checked == PriceTableFilter::Checked::Yes)
        add(QStringLiteral("PRD.PRD_CHECKLIST = 'S'"));
    else if (f.checked == PriceTableFilter::Checked::No)
        add(QStringLiteral("(PRD.PRD_CHECKLIST = 'N' OR PRD.PRD_CHECKLIST IS NULL)"));
    // Document numbers are whole numbers; any other text names no document.
    bool numeric = false;
    if (!f.invoiceNumber.trimmed().isEmpty()) {
        // A text such as "12A" leaves `numeric` false and binds a null. No number equals a null in
        // SQL, so the list comes back empty instead of ignoring the filter.
        const qlonglong number = f.invoiceNumber.trimmed().toLongLong(&numeric);
        add(QStringLiteral("PRD.PRD_ID IN (SELECT IDB.PRD_ID FROM ITEMDRIVEBUY IDB "
                           "INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = IDB.DVB_ID "
                           "WHERE DVB.COP_ID = :COMPANY AND DVB.DVB_STATUS IN ('O', 'P', 'C') AND DVB.DVB_NUMBER = :INVOICE)"),
            QStringLiteral("INVOICE"), numeric ? QVariant(number) : QVariant());
        st.params.insert(QStringLiteral("COMPANY"), f.companyId);
    } else if (!f.orderNumber.trimmed().isEmpty()) {
        // Reached only without an invoice number: when both are filled in, the invoice decides and
        // the order number is ignored.
        add(QStringLiteral("PRD.PRD_ID IN (SELECT IOB.PRD_ID FROM ITEMORDERBUY IOB "
                           "INNER JOIN ORDERBUY ODB ON ODB.ODB_ID = IOB.ODB_ID "
                           "WHERE ODB.COP_ID = :COMPANY AND ODB.ODB_STATUS IN ('O', 'P', 'C') AND ODB.ODB_NUMBER = :ORDERNUMBER)"),
            QStringLiteral("ORDERNUMBER"), f.orderNumber.trimmed());
        st.params.insert(QStringLiteral("COMPANY"), f.companyId);
    }
    if (!f.barcode.isEmpty()) {
        add(QStringLiteral("PRD.PRD_BARCODE IN (:BARCODE, :BARCODE13)"), QStringLiteral("BARCODE"), f.barcode);
        // A 12-character barcode is also sought with a zero in front, the 13-digit form of the
        // same code: "789100031550" also finds "0789100031550". For other lengths both parameters
        // hold the same value, so the statement keeps one shape.
        st.params.insert(QStringLiteral("BARCODE13"), f.barcode.size() == 12 ? QStringLiteral("0") + f.barcode : f.barcode);
    }
    if (!f.saleUnit.isEmpty())
        add(QStringLiteral("PRD.PRD_EMBSALE = :SALEUNIT"), QStringLiteral("SALEUNIT"), f.saleUnit);

    // By position: PRD_DESCRIPTION names both a column and the list's description.
    int order = 6;
    // Positions count the head's columns from 1: PRD_ID is 3, the description 6 and PRD_BARCODE 8.
    // A column added or moved among the first eight changes what the list is sorted by.
    if (f.order == PriceTableFilter::Order::Code)
        order = 3;
    else if (f.order == PriceTableFilter::Order::Barcode)
        order = 8;
    // Decoded as UTF-8 because the head contains an accented literal.
    const QString select = QString::fromUtf8(kHead) + where;
    // Kept in stock only: the whole selection is read as a table and its rows with
    // stock kept, in the chosen order.
    st.sql = f.inStockOnly ? QStringLiteral("SELECT * FROM (%1) LIST WHERE LIST.ESTOQUE > 0 ORDER BY %2").arg(select).arg(order)
                           : select + QStringLiteral(" ORDER BY %1").arg(order);
    return st;
}
