#pragma once
// One row of a worksheet: its number as the sheet shows it (1 = the first row) and
// its cells by column position (0 = A). Cells past the last one holding a value are
// not stored; cell() answers an empty cell for them. Value type, reused by the
// readers from row to row.

#include "platform/spreadsheet/SheetCell.h"

#include <QList>

struct SheetRow
{
    int number = 0;
    QList<SheetCell> cells;

    const SheetCell& cell(int column) const
    {
        static const SheetCell empty;
        return column >= 0 && column < cells.size() ? cells.at(column) : empty;
    }
    // The cell's import text; empty past the row's end.
    const QString& text(int column) const { return cell(column).text; }
};
