#pragma once
// Dates for SQL texts and screens, decimal cutting and rounding, integer checks. Amounts
// are Money (four decimals) throughout: rounding and cutting work on the exact decimal
// value, never through double. FormatDateSQL throws HelperError (Kind::Conversion);
// the rest never throw.

#include "platform/base/Money.h"

#include <QDateTime>
#include <QString>

// Kind "" : dd/mm/yyyy -> 'dd.mm.yyyy' (quoted, for SQL)
// Kind "S": ddmmyyyy   -> 'dd.mm.yyyy'
// Kind "V": ddmmyyyy   -> dd/mm/yyyy
// Kind "R": dd/mm/yyyy -> 'yyyy.mm.dd'
// Kind "T": dd/mm/yyyy -> ddmmyyyy
// other   : dd/mm/yyyy -> dd.mm.yyyy
// An empty date text gives an empty text. A text that is not a date in the form the
// kind reads throws, so nothing but digits and the separators ever reaches SQL.
QString FormatDateSQL(const QString& dateText, const QString& kind = QString());

// Whole days of date2 - date1, cut toward zero (calendar time, no time zones).
Money DateDiffDays(const QDateTime& date1, const QDateTime& date2);

// A displayed amount ("R$ 1.234,56", "(R$1,00)", "-3,5") as Money; defaultValue when
// the text is no number (see ParseCurrency).
Money TextToCurrency(const QString& text, Money defaultValue);

// Cut after `decimals` decimal digits, toward zero.
Money TruncDecimals(Money value, int decimals);
// Rounded to `decimals` places, an exact half to the even digit, negatives alike.
Money RoundDecimals(Money value, int decimals);

// The text is a signed 32-bit decimal integer.
bool IsInteger(const QString& text);
