#pragma once
// What the SQL tool does with a query's rows besides showing them: the rows as
// tab-separated text for the clipboard, and a spreadsheet file (xlsx) with the
// display labels in row 1 and one row per record below. QtCore only; never throw.

#include <QString>
#include <QStringList>

class ClientDataSet;

// Every visible record from the first, the display texts of `fieldNames` joined by
// TAB, the rows by CR LF; no title row. The current record does not move.
QString DataSetRowsText(const ClientDataSet& dataSet, const QStringList& fieldNames);

// Writes every field of every visible record; columns as wide as their longest
// text (within bounds). False with the reason when the file cannot be written.
bool ExportDataSetToXlsx(const ClientDataSet& dataSet, const QString& path, QString* error = nullptr);
