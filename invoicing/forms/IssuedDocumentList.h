#pragma once
// The printed list of the NF-e browsers (119 columns by 72 lines, landscape): under the
// title, 46 rows a page, each page closed by its totals and number, the last one by
// the page's and the list's totals. The list's current row is kept.

#include "invoicing/IssuedDocuments.h"

#include <QString>

class TextDocument;

// The list's own columns: the two dates and the other party, each the list's field
// name and the column's title.
struct DocumentListColumns {
    const char* issued = "Venda";
    const char* moved = "Saída";
    const char* party = "Cliente";
};
// The received-document browser's: "Compra", "Entrega", "Fornecedor".
DocumentListColumns ReceivedListColumns();

// Nothing is written for a closed or empty list (false).
bool PrintDocumentList(TextDocument& doc, ClientDataSet& list, const QString& title,
                       const DocumentListColumns& columns = DocumentListColumns());
// The title of the issued list by the NF-e status choice.
QString IssuedListTitle(IssuedNfeStatus status);
