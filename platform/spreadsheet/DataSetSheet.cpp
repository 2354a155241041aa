/*
 * Fills a SheetWriter cell by cell and reports failure only through the result of its close().
 */
#include "platform/spreadsheet/DataSetSheet.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/SheetWriter.h"

bool WriteDataSetSheet(const ClientDataSet& dataSet, const QString& path, const QString& title, QString* error)
{
    SheetWriter sheet(path);
    sheet.setTitle(title);
    const int fields = dataSet.FieldCount();
    for (int c = 0; c < fields; ++c)
        sheet.setText(0, c, dataSet.Fields(c)->displayLabel());
    // An inactive dataset still gets its header row.
    const int rows = dataSet.Active() ? dataSet.VisibleRowCount() : 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < fields; ++c) {
            // `c` is the sheet column, while index() finds the value; an aggregate therefore keeps
            // its label above blank cells.
            const DataField* f = dataSet.Fields(c);
            // Aggregates hold no column of the rows.
            if (f->index() >= 0)
                sheet.setText(r + 1, c, FieldValue::ToText(dataSet.ValueRefAt(r, f->index()), f->type()));
        }
    if (sheet.close())
        return true;
    if (error)
        *error = sheet.error();
    return false;
}
