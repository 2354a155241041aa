#pragma once
// One cell of a worksheet as the readers hand it over: what kind of value the file
// holds, the text the importers read (pt-BR: decimal comma, dates dd/mm/yyyy,
// trimmed), the number exactly as stored, and the typed value. Value type.

#include <QString>
#include <QVariant>

enum class SheetValueKind : quint8 {
    Empty,      // no value (a blank or merely formatted cell, or beyond the row's end)
    Text,       // shared, inline or formula text; value is the QString
    Number,     // value is a double
    Date,       // a date-formatted number without a time of day; value is a QDate
    Time,       // a time-formatted number below one day; value is a QTime
    DateTime,   // value is a QDateTime (local time)
    Boolean,    // value is a bool; text "VERDADEIRO" or "FALSO"
    Error,      // a formula error ("#N/A", "#DIV/0!") or a value the file spells wrongly;
                // text holds it as written, value is empty
};

struct SheetCell
{
    SheetValueKind kind = SheetValueKind::Empty;
    // What the import reads: trimmed; numbers in general format with at most 15
    // significant digits and a decimal comma ("12,5", "7894900011517", "1,5E20");
    // dates "dd/mm/yyyy", times "hh:mm:ss", both "dd/mm/yyyy hh:mm:ss".
    QString text;
    // For Number, Date, Time and DateTime: the number as the file stores it, with a
    // decimal point ("12.5", "45000.75"); empty for the other kinds.
    QString number;
    QVariant value;

    bool isEmpty() const { return kind == SheetValueKind::Empty; }
    bool isNumeric() const
    {
        return kind == SheetValueKind::Number || kind == SheetValueKind::Date || kind == SheetValueKind::Time
               || kind == SheetValueKind::DateTime;
    }
};
