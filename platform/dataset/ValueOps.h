#pragma once
// Comparison and arithmetic on the values a dataset holds (ints, Money, double,
// texts, dates, bool), shared by filters, aggregates, locate and the indexes.
// Numbers of different kinds meet in the widest exact kind (int -> Money) and only go
// through double when one side already is a double. Texts compare with trailing
// blanks ignored, as the database compares CHAR columns. Internal to the layer.

#include <QString>
#include <QVariant>

namespace ValueOps {

enum class Kind {
    Null,
    Int,
    Money,
    Float,
    Text,
    Date,
    Time,
    DateTime,
    Bool,
    Bytes,
    Other,
};

Kind KindOf(const QVariant& v);
bool IsNumber(Kind k);

// Three-way comparison; false when the two cannot be compared (a text that is no
// date against a date, ...). Null is never comparable here.
bool Compare(const QVariant& a, const QVariant& b, bool caseInsensitive, int& result);
bool Equal(const QVariant& a, const QVariant& b, bool caseInsensitive);
// Total order for sorting: nulls first, then by value; texts by the Brazilian
// collation.
int SortCompare(const QVariant& a, const QVariant& b, bool caseInsensitive);

// Arithmetic; null when either side is null or the kinds do not mix. Division by
// zero gives null.
QVariant Add(const QVariant& a, const QVariant& b);
QVariant Subtract(const QVariant& a, const QVariant& b);
QVariant Multiply(const QVariant& a, const QVariant& b);
QVariant Divide(const QVariant& a, const QVariant& b);
QVariant Negate(const QVariant& a);

// Text parsing shared with the fields: "12,50", "1.234,56", "12.5".
bool ParseNumber(const QString& text, QVariant& out);
bool ParseDate(const QString& text, QDate& out);         // dd/mm/yyyy, yyyy-mm-dd
bool ParseTime(const QString& text, QTime& out);         // hh:nn[:ss]
bool ParseDateTime(const QString& text, QDateTime& out); // date [time]

QString RightTrimmed(const QString& s);

} // namespace ValueOps
