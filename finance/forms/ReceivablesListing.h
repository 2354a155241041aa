#pragma once
// The printed listing of the receivables search ("&Imprimir"): landscape, the title
// by the status filter in size 14, the body in size 8, a header between two rules
// on every page, 46 titles a page with the page's "Total: " line, and at the end the
// last page's total, "Total Geral: " and "Pagina(nnn)". A page break comes only when
// more titles follow. Reads the search set (the cursor is kept); never throws.

#include "finance/ReceivableSearch.h"
#include "platform/textprint/TextDocument.h"

class ClientDataSet;

constexpr int kListingRowsPerPage = 46;

TextDocument ReceivablesListing(ClientDataSet& search, ReceivableStatus status);
