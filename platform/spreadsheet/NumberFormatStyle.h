#pragma once
// Whether a cell's number format shows its number as a date, a time of day or both,
// which is all the readers need of the styles: the file stores dates as serial
// numbers and tells them apart only through the format.

#include <QStringView>

enum class NumberFormatStyle : quint8 { Plain, Date, Time, DateTime };

// `id` is the format's number; the built-in ones (below 164) carry no code, and
// `code` is the custom format text ("dd/mm/yyyy", "[h]:mm", "#,##0.00").
NumberFormatStyle ClassifyNumberFormat(int id, QStringView code = {});
