#pragma once
// How cell values become the texts the import reads, and the cells the readers
// build. Pure functions; nothing here throws.
//
// Codes: a code typed into a spreadsheet (NCM, EAN, CPF, CNPJ, CEP) is often stored
// as a number and so loses its leading zeros. The reader leaves every number as a
// number; the import applies SheetCodeText to each code column with the lengths that
// column allows, which gives the digits back with their zeros.

#include "platform/spreadsheet/NumberFormatStyle.h"
#include "platform/spreadsheet/SheetCell.h"

#include <QList>
#include <QString>
#include <QStringView>

// General format, at most 15 significant digits, decimal comma, no thousands
// separator: 12.5 -> "12,5", 0.1 + 0.2 -> "0,3", 7894900011517 -> "7894900011517",
// 1.5e20 -> "1,5E20", 1e-7 -> "1E-7".
QString FormatSheetNumber(double value);

// The text of a code column. A number cell holding a whole number from 0 up to 15
// digits gives its digits, padded with leading zeros to the shortest of `lengths`
// that holds them (lengths {11, 14} pad a CPF to 11 and a 13-digit CNPJ to 14; {8}
// an NCM or CEP to 8); digits longer than every length stay as they are. Any other
// cell (text, a fraction, a negative number, empty) gives its text unchanged, for
// the import's checks to judge.
QString SheetCodeText(const SheetCell& cell, const QList<int>& lengths);

// Column letters and positions: "A" = 0, "Z" = 25, "AA" = 26, "XFD" = 16383.
// SheetColumnIndex answers -1 for anything that is not one to three letters.
int SheetColumnIndex(QStringView letters);
QString SheetColumnName(int column);

// Building cells; the readers share these so that both formats render alike.
SheetCell MakeTextCell(const QString& text);
SheetCell MakeBooleanCell(bool value);
SheetCell MakeErrorCell(const QString& written);
// A number shown through a format of the given style. Dates come from the serial
// number in the workbook's date system (1900, or 1904 when `date1904`); a number
// that is no date in that system (negative, past the year 9999, the 1900 system's
// nonexistent 29 February) stays a number. `stored` is the number's text as the
// file holds it, or empty to write it from the value.
SheetCell MakeNumberCell(double value, NumberFormatStyle style, bool date1904, const QString& stored = {});
// A date or time that a reader already took apart (the .xls reader does): the same
// cell MakeNumberCell would build for its serial number.
SheetCell MakeDateTimeCell(const QDate& date, const QTime& time, bool hasDate, bool hasTime, bool date1904);
