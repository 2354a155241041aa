#pragma once
// The product search of the marking dialog (TFrmSearchSelected) without its window:
// its kind of search, run by the search dialog's session (SearchSession), over the
// active products with the mark column "X" first, the sale price, the stock of a
// stock-controlled product (its active rows) and its discount, narrowed by
// description, code, bar code or fiscal code; and the marks, kept in the client
// dataset only. QtCore only; UI thread only.

#include "core/search/SearchKinds.h"

#include <QString>

class ClientDataSet;

// The mark column and the key column callers read.
inline const QString kMarkColumn = QStringLiteral("X");

// Kind 8 of the marking dialog, with its criteria "Descrição", "Codigo", "EAN" and
// "Codigo Fiscal", the widths of its first product columns and its amount columns.
const SearchKindDef& ProductSelectionKind();

// The current row's mark the other way round (ToggleSelection), posted.
void ToggleMark(ClientDataSet& rows);
// Every row marked "X" (on) or unmarked, posted; the current row stays. Returns the
// rows marked.
int MarkAll(ClientDataSet& rows, bool on);
// The rows marked now.
int CountMarks(const ClientDataSet& rows);
