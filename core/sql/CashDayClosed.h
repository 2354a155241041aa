#pragma once
// When a cash day counts as closed, for every caller (the cash-day window, the
// settlements, the customer credit, the invoices): it holds closing rows of titles
// or credit rows, and no title received on it (any user's, its payment form resolved
// from its invoice, order or counter line when it has none) is left without its
// closing row. Throws DbError.

#include <QDate>

class DbConnection;

bool IsCashDayClosed(DbConnection& connection, const QDate& day);
// Titles received on `day` with no closing row yet.
bool CashDayHasUnclosedTitles(DbConnection& connection, const QDate& day);
