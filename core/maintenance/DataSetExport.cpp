/*
 * Turns the visible rows of a data set into clipboard text or a spreadsheet file; the sheet itself
 * is left to WriteDataSetSheet.
 */
#include "core/maintenance/DataSetExport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/DataSetSheet.h"

QString DataSetRowsText(const ClientDataSet& dataSet, const QStringList& fieldNames)
{
    // DisplayTextAt takes the position in the field list.
    QList<int> columns;
    // Columns follow the order of fieldNames, not of the data set; a name that matches no field is
    // dropped without a gap.
    for (const QString& name : fieldNames)
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            if (dataSet.Fields(i)->name().compare(name, Qt::CaseInsensitive) == 0) {
                columns << i;
                break;
            }
    QStringList rows;
    // A closed data set counts as zero rows, so the result is an empty string.
    const int count = dataSet.Active() ? dataSet.VisibleRowCount() : 0;
    for (int row = 0; row < count; ++row) {
        QStringList cells;
        for (int c : columns)
            cells << dataSet.DisplayTextAt(row, c);
        rows << cells.join(QLatin1Char('\t'));
    }
    return rows.join(QStringLiteral("\r\n"));
}

bool ExportDataSetToXlsx(const ClientDataSet& dataSet, const QString& path, QString* error)
{
    return WriteDataSetSheet(dataSet, path, QString(), error);
}
