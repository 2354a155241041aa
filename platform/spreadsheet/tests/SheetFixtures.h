#pragma once
// Spreadsheet files for tests and benchmarks, written at run time: .xlsx packages
// from raw parts (for the shapes other writers produce), the product layout through
// libxlsxwriter, and .xls workbooks through python3-xlwt. Functions answer an
// error text, empty on success; they never throw.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using SheetParts = QList<QPair<QString, QByteArray>>;

// A zip holding exactly these parts, in this order, deflated (or stored as they
// are, with `store`).
QString WriteZipParts(const QString& path, const SheetParts& parts, bool store = false);

// The parts of a one-sheet workbook around `sheetData` (the rows' XML, without the
// <sheetData> element itself). `sharedStrings` and `styles` are the whole parts'
// XML, left out when empty; `workbookPr` attributes go onto <workbookPr>.
struct XlsxShape
{
    QByteArray sheetData;
    QByteArray sharedStrings;
    QByteArray styles;
    QByteArray workbookPr;
    QByteArray dimension;   // the ref of <dimension>, left out when empty
};
SheetParts XlsxParts(const XlsxShape& shape);

// The product layout (A..Z, 26 columns) with `rows` data rows below its titles:
// codes, descriptions with accents, NCM and EAN as numbers, prices with cents, a
// supplier and a reference. `constantMemory` writes inline strings instead of the
// shared-string table.
QString WriteProductSheet(const QString& path, int rows, bool constantMemory = false);

// One of the named workbooks of make_xls.py ("cells", "date1904", "header",
// "empty", "encrypted").
QString MakeXlsFixture(const QString& name, const QString& path);
