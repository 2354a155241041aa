#pragma once
// How the stock reports print a product's description: with the company's system
// parameter SHOWREFENCE at 1, the description followed by " - " and the product's
// first active supplier reference (PRODUCTXSUPPLIER, lowest PDS_ID), the plain
// description when there is no such reference or the parameter is anything else
// (empty reads as 0). QtCore only.

#include <QString>

class DbConnection;

// SHOWREFENCE of the company is 1.
bool ShowsSupplierReference(DbConnection& connection, const QString& company);

// The SQL expression of the description of the product aliased `product`.
QString ProductDescriptionSql(bool withReference, const QString& product = QStringLiteral("PRD"));
