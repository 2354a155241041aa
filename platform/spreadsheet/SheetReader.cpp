/*
 * Picks a row source from a workbook's first bytes and forwards later calls to it. The constructor
 * either sets m_source or throws, so a reader without a source is one that was moved from, and the
 * null checks make it answer like a finished sheet. ReadSheetRows drives one reader to its end and
 * only then judges whether too few rows came.
 */
#include "platform/spreadsheet/SheetReader.h"

#include "platform/spreadsheet/CompoundFile.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetSource.h"
#include "platform/spreadsheet/XlsSheetSource.h"
#include "platform/spreadsheet/XlsxSheetSource.h"

#include <QFile>
#include <QFileInfo>

SheetReader::SheetReader(const QString& path, const SheetLimits& limits) : m_path(path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw SheetError(SheetError::Kind::NotFound, path);
    const QByteArray head = file.read(8);
    file.close();
    if (head.isEmpty())
        throw SheetError(SheetError::Kind::Corrupt, path, QStringLiteral("arquivo vazio"));
    // The second signature opens a zip without entries; it too goes to the .xlsx source instead of
    // ending as NotSpreadsheet here.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        m_format = SheetFileFormat::Xlsx;
        m_source = std::make_unique<XlsxSheetSource>(path, limits);
    } else if (IsCompoundFileSignature(head)) {
        m_format = SheetFileFormat::Xls;
        m_source = std::make_unique<XlsSheetSource>(path, limits);
    } else {
        throw SheetError(SheetError::Kind::NotSpreadsheet, path);
    }
}

// Defaulted here because unique_ptr needs the complete SheetSource to destroy it, and the header
// only declares that class.
SheetReader::~SheetReader() = default;
SheetReader::SheetReader(SheetReader&&) noexcept = default;
SheetReader& SheetReader::operator=(SheetReader&&) noexcept = default;

QString SheetReader::sheetName() const
{
    return m_source ? m_source->sheetName : QString();
}

int SheetReader::declaredRows() const
{
    return m_source ? m_source->declaredRows : 0;
}

int SheetReader::declaredColumns() const
{
    return m_source ? m_source->declaredColumns : 0;
}

bool SheetReader::next(SheetRow& row)
{
    return m_source && m_source->next(row);
}

double SheetReader::progress() const
{
    return m_source ? m_source->progress() : 1.0;
}

SheetReadResult ReadSheetRows(const QString& path, const std::function<bool(const SheetRow&)>& onRow,
                              const SheetLimits& limits)
{
    SheetReader reader(path, limits);
    SheetReadResult result;
    SheetRow row;
    while (reader.next(row)) {
        ++result.rows;
        result.lastRowNumber = row.number;
        if (!onRow(row)) {
            result.stopped = true;
            return result;
        }
    }
    if (result.rows == 0)
        throw SheetError(SheetError::Kind::EmptySheet, path);
    // Rows come in ascending order, so a last number of 1 means row 1 was the only one. A lone row
    // 3 passes.
    if (result.lastRowNumber == 1)
        throw SheetError(SheetError::Kind::HeaderOnly, path);
    return result;
}
