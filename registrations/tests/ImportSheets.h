#pragma once
// Workbooks for the import tests, written at run time from a table of cells: .xlsx
// through libxlsxwriter, .xls through python3-xlwt. A QString cell is written as
// text, an int or a double as a number, a null QVariant is left empty. The
// functions answer an error text, empty on success; they never throw.

#include <QList>
#include <QString>
#include <QVariant>

using SheetTable = QList<QVariantList>;

enum class ImportSheetFormat { Xlsx, Xls };

QString WriteImportSheet(const QString& path, const SheetTable& rows, ImportSheetFormat format);
