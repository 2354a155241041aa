/*
 * Reads the parameter that decides whether descriptions carry a supplier reference, and builds the
 * matching SQL expression.
 */
#include "reports/ProductDescription.h"

#include "core/params/SystemParameters.h"

bool ShowsSupplierReference(DbConnection& connection, const QString& company)
{
    return GetSystemParameter(connection, QStringLiteral("SHOWREFENCE"), company).trimmed() == QLatin1String("1");
}

QString ProductDescriptionSql(bool withReference, const QString& product)
{
    if (!withReference)
        return product + QStringLiteral(".PRD_DESCRIPTION");
    // Concatenating a null reference yields null in SQL, so the outer COALESCE is what keeps the
    // description.
    return QStringLiteral("COALESCE(%1.PRD_DESCRIPTION || ' - ' || (SELECT FIRST 1 PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS "
                          "WHERE PDS.PRD_ID = %1.PRD_ID AND PDS.PDS_STATUS = 'A' ORDER BY PDS.PDS_ID), %1.PRD_DESCRIPTION)")
        .arg(product);
}
