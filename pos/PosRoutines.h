#pragma once
// The counter's utility routines: the earlier days of an operator with completed
// sales never taken into a cash closing, this terminal's sales emitted off line (the
// count, the list the exit flow retransmits and the return of the terminal's mode to
// "NORMAL"), and a text laid into a receipt line. Values are bound, never spliced.
// QtCore; UI thread (the connection's thread). The database routines throw DbError.

#include <QDate>
#include <QList>
#include <QString>

class DbConnection;

// The days before `dateText` (dd/mm/yyyy) on which the operator has completed sales
// ('C'), in date order as "dd/mm/yyyy" joined by " - "; empty when `dateText` is
// empty (nothing is asked) or no such day exists.
QString ListOpenSaleDates(DbConnection& connection, int operatorId, const QString& dateText);

// A sale of this terminal emitted off line and still to be sent: "OFF LINE", not
// 'D', with at least one XML row.
struct OffLineSale {
    int posId = 0;
    QString keyAccess;
};
int CountOffLineSales(DbConnection& connection, int terminalId);
QList<OffLineSale> ListOffLineSales(DbConnection& connection, int terminalId);
// A completed sale of this terminal that has no document at all (no key, no XML
// row) and keeps the reason in POS_MESSAGE, as a failed NFC-e configuration (no CSC,
// an expired certificate, a number that could not be drawn) leaves it: neither
// cancelled, voided nor failed.
int CountUndocumentedSales(DbConnection& connection, int terminalId);
QList<OffLineSale> ListUndocumentedSales(DbConnection& connection, int terminalId);
// The terminal's emission mode back to "NORMAL", only when none of its off-line
// sales is left; true when it was reset.
bool ResetEmissionModeWhenSent(DbConnection& connection, int terminalId);

// Lays `text` (trimmed) into a line of `width` blanks: "L" at the start, "C" centred
// (the integer part of (width - length) / 2, plus one), "R" at the end; the text is
// inserted, so blanks after it remain; a position before the start counts as the
// start. The line is then cut to 35 characters, whatever the width. `lineCount`
// goes up by one.
void AlignReceiptText(const QString& align, int width, const QString& text, QString& line, int& lineCount);
