#pragma once
// The printed list of a search: the kind's layout walked over the rows as the grid
// shows them, into a text document (title, pages of the layout's length with their
// rules, header line, page numbers and, for the documents, page and grand totals).
// Kinds without a layout give an empty document. Never throws.

class ClientDataSet;
class TextDocument;
struct SearchKindDef;

void PrintSearchList(const SearchKindDef& kind, ClientDataSet& rows, TextDocument& doc);
