#pragma once
// Display formats of fields, in the notation the data modules use: numbers
// ",0.00", "#,0.00", ",0.000", "0.00 %", "R$ #,##0.00;(R$ #,##0.00);zero" (digit
// placeholders 0 and #, a comma anywhere before the point turns on thousands
// grouping, up to three sections for positive, negative and zero), and dates
// "dd/mm/yyyy", "dd/mm/yyyy hh:nn:ss", "hh:nn" (m after h is minutes, n too).
// Output uses the shop's locale: decimal comma, thousands point, "/" and ":".
// Money is laid out from its exact digits, never through double. Pure functions.

#include "platform/base/Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace DisplayFormat {

QString FormatMoney(const QString& format, Money value);
QString FormatFloat(const QString& format, double value);
QString FormatInteger(const QString& format, qlonglong value);
QString FormatDateTime(const QString& format, const QDateTime& value);
// Picks the formatter by the value's kind; empty for null.
QString FormatValue(const QString& format, const QVariant& value);

// Plain texts without a format, as fields show them.
QString MoneyText(Money value);   // "12,5", "-0,0001", "3"
QString FloatText(double value);  // "12,5", 15 significant digits
QString DateText(const QDate& d); // "dd/mm/yyyy"
QString TimeText(const QTime& t); // "hh:nn:ss"
QString DateTimeText(const QDateTime& dt); // date, and " hh:nn:ss" unless midnight

} // namespace DisplayFormat
