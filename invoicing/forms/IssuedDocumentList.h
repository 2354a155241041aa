#pragma once
// The printed list of the NF-e browsers (119 columns by 72 lines, landscape): under the
// title, 46 rows a page, each page closed by its totals and number, the last one by
// the page's and the list's totals. The list's current row is kept.

#include "invoicing/IssuedDocuments.h"

#include <QString>

class TextDocument;

// Nothing is written for a closed or empty list (false).
bool PrintDocumentList(TextDocument& doc, ClientDataSet& list, const QString& title);
// The title of the issued list by the NF-e status choice.
QString IssuedListTitle(IssuedNfeStatus status);
