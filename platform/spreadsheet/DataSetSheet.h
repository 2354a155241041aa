#pragma once
// A client dataset copied into a spreadsheet (SheetWriter): every field in field order,
// hidden ones included, its display label in row 1, then one row per visible record
// in the dataset's current index and filter, each cell the field's plain text (as
// DataField::asString gives it). The cursor does not move. Never throws.

#include <QString>

class ClientDataSet;

// False with `error` when the file cannot be written.
bool WriteDataSetSheet(const ClientDataSet& dataSet, const QString& path, const QString& title = QString(),
                       QString* error = nullptr);
