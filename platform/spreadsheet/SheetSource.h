#pragma once
// What SheetReader asks of a file format's reader: the first worksheet's rows in
// order, one at a time. Internal to the layer. Not thread-safe; next() throws
// SheetError.

#include "platform/spreadsheet/SheetRow.h"

#include <QString>

class SheetSource
{
public:
    virtual ~SheetSource() = default;
    // Fills `row` with the next row that holds a value; false after the last one.
    virtual bool next(SheetRow& row) = 0;
    // Share of the sheet read so far, 0 to 1.
    virtual double progress() const = 0;

    QString sheetName;
    // The used range the file declares (rows and columns from A1), 0 when it
    // declares none. A hint for progress, not a promise.
    int declaredRows = 0;
    int declaredColumns = 0;
};
