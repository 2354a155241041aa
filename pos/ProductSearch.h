#pragma once
// The counter's price query ("Consulta Preço"): the active products with their
// fiscal rule for sale (finality 17) of the terminal's company, by bar code or by a
// part of the description, with their price, rate and offer, into the data module's
// cdsSearchProduct. The text is bound: a quote finds nothing, and "%" and "_" in a
// description are the letters themselves; an empty description lists every product.
// With the price locked (PST_LOCKVALUEUNIT 'S') products without a price are left
// out. QtCore; UI thread; throws DataSetError or DbError when the search fails.

#include <QString>

class ClientDataSet;

enum class ProductSearchKind { Barcode = 0, Description = 1 };

void RunProductSearch(ClientDataSet& dataSet, ProductSearchKind kind, const QString& text, bool priceLocked,
                      int companyId);

// The statement and its LIKE pattern, for the tests that read them.
QString ProductSearchSql(ProductSearchKind kind, bool priceLocked);
QString ProductSearchPattern(const QString& text);
