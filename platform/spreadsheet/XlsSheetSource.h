#pragma once
// The .xls reader, over FreeXL: the first worksheet of a BIFF workbook. The
// workbook's container and records are checked first (CheckXlsWorkbook), since
// FreeXL reads a damaged file as a shorter one. FreeXL holds the whole workbook
// once it is open (the format caps a sheet at 65,536 rows by 256 columns); rows
// are built from it one at a time. A workbook saved with a
// password, or an .xlsx encrypted into a compound file, is refused as such. FreeXL
// hands Boolean cells over as the numbers 1 and 0, so they read as numbers here.
// Owns the FreeXL handle; throws SheetError.

#include "platform/spreadsheet/SheetLimits.h"
#include "platform/spreadsheet/SheetSource.h"

class XlsSheetSource final : public SheetSource
{
public:
    XlsSheetSource(const QString& path, const SheetLimits& limits);
    ~XlsSheetSource() override;

    bool next(SheetRow& row) override;
    double progress() const override;

private:
    // The number of sheets the workbook lists; throws SheetError.
    int checkWorkbook(const SheetLimits& limits) const;

    QString m_path;
    const void* m_handle = nullptr;
    bool m_date1904 = false;
    unsigned m_rows = 0;
    unsigned m_columns = 0;
    unsigned m_nextRow = 0;
};
