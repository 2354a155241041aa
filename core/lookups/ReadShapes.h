#pragma once
// The product, the customer and the company as a document reads them: one column
// list for each, which the sale and purchase orders, the pre-sale, the exchange and
// the product registration select, and every later document too. `...Columns()` is
// the select list over the table aliases given, without the key (the statement
// selects the key it joins on); `...Fields()` are the names its columns come back
// as, in the same order, for copying a row into a document's header or item.
// Pure text: no connection, safe from any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

// Product for sale (PRODUCT): bar code, descriptions, fiscal code, NCM, sale unit,
// warranty, the service, weighed and stock flags, the discount it allows (type and
// value), the sale price and the promotion (price and date).
QString ProductForSaleColumns(QStringView product = u"PRD");
const QStringList& ProductForSaleFields();

// Customer for a document (PEOPLE with its CITY): name, kind, address, documents and
// contacts, birth date, the city as CITPEOPLE and UFPEOPLE, the credit limit as
// LIMITE (0 when none) and the customer's surcharge and discount.
QString CustomerForDocumentColumns(QStringView people = u"PEO", QStringView city = u"CIT");
const QStringList& CustomerForDocumentFields();

// Company for a document (COMPANY with its CITY): name, kind, address, documents,
// telephone and logo, the city as CITCOMPANY and CITUF.
QString CompanyForDocumentColumns(QStringView company = u"COP", QStringView city = u"CIT1");
const QStringList& CompanyForDocumentFields();
