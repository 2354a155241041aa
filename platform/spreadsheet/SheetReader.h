#pragma once
// Reads the first worksheet of a workbook row by row: .xls (BIFF, through FreeXL)
// and .xlsx (Office Open XML, streamed out of the zip), told apart by their
// contents, not their names. Only the shared-string table and the cell styles are
// kept; rows are read as they are asked for, so a sheet of a million rows never
// sits in memory. Rows without any value are passed over; every row comes with its
// sheet row number, so gaps show.
//
//     SheetReader sheet(path);             // throws SheetError
//     SheetRow row;
//     while (sheet.next(row))              // throws SheetError on a damaged part
//         use(row.number, row.text(1), SheetCodeText(row.cell(10), {8}));
//
// Owns its file handles; movable, not copyable; one thread at a time.

#include "platform/spreadsheet/SheetLimits.h"
#include "platform/spreadsheet/SheetRow.h"

#include <QString>

#include <functional>
#include <memory>

class SheetSource;

enum class SheetFileFormat { Xls, Xlsx };

class SheetReader final
{
public:
    explicit SheetReader(const QString& path, const SheetLimits& limits = {});
    ~SheetReader();
    SheetReader(SheetReader&&) noexcept;
    SheetReader& operator=(SheetReader&&) noexcept;
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    SheetFileFormat format() const { return m_format; }
    const QString& path() const { return m_path; }
    // The first worksheet's name, as its tab shows it.
    QString sheetName() const;
    // The used range the file declares, in rows and columns from A1; 0 when the
    // file declares none. For a progress bar's maximum; the rows read decide.
    int declaredRows() const;
    int declaredColumns() const;

    // The next row holding a value; false after the last one.
    bool next(SheetRow& row);
    // How far the reading has come, 0 to 1.
    double progress() const;

private:
    QString m_path;
    SheetFileFormat m_format = SheetFileFormat::Xlsx;
    std::unique_ptr<SheetSource> m_source;
};

// Reads every row of the first sheet into `onRow`, which answers false to stop.
// A sheet without any value raises SheetError::EmptySheet, one whose only row is
// its first (the titles) SheetError::HeaderOnly, both after the rows were handed
// over. Answers the number of rows handed over.
struct SheetReadResult
{
    int rows = 0;
    int lastRowNumber = 0;
    bool stopped = false;
};
SheetReadResult ReadSheetRows(const QString& path, const std::function<bool(const SheetRow&)>& onRow,
                              const SheetLimits& limits = {});
