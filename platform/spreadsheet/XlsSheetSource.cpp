/*
 * Opens an .xls workbook through FreeXL and hands out the rows of its first worksheet one at a
 * time. The constructor does the heavy work: it has checkWorkbook examine the raw stream, opens
 * the file, then settles password, date system, sheet name and dimensions, throwing a SheetError
 * for whatever stops it. After that next() moves the m_nextRow cursor over the rows and turns
 * FreeXL's values into sheet cells, while progress() reads the same cursor. Reading goes forward
 * only, with no way back to an earlier row.
 */
#include "platform/spreadsheet/XlsSheetSource.h"

#include "platform/spreadsheet/CompoundFile.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetValues.h"
#include "platform/spreadsheet/XlsWorkbookCheck.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <freexl.h>

namespace {

using Kind = SheetError::Kind;

// Serves a failed open and a failed cell read alike. Codes without a text of their own keep their
// number in the message.
QString freexlText(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("memória insuficiente");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return QStringLiteral("cabeçalho inválido");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return QStringLiteral("o arquivo termina antes do fim dos dados");
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return QStringLiteral("tabela de textos inválida");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("texto em codificação desconhecida");
    case FREEXL_CRAFTED_FILE: return QStringLiteral("estrutura interna inconsistente");
    default: return QStringLiteral("erro %1 do leitor de .xls").arg(code);
    }
}

} // namespace

// A constructor that throws gets no destructor call, so each failure path after freexl_open closes
// the handle itself before throwing.
XlsSheetSource::XlsSheetSource(const QString& path, const SheetLimits& limits) : m_path(path)
{
    // Runs before FreeXL opens the file. The count is kept to tell an empty workbook from an
    // unreadable one further down.
    const int listedSheets = checkWorkbook(limits);
    const QByteArray name = QFile::encodeName(path);
    const int rc = freexl_open(name.constData(), &m_handle);
    if (rc != FREEXL_OK) {
        freexl_close(m_handle);
        m_handle = nullptr;
        // Tested before the FreeXL code is looked at, since an encrypted .xlsx would otherwise be
        // reported as damaged or as no spreadsheet.
        if (HasEncryptedPackage(path))
            throw SheetError(Kind::Encrypted, path);
        if (rc == FREEXL_FILE_NOT_FOUND)
            throw SheetError(Kind::NotFound, path);
        // A compound file without a workbook: a Word document, an old template.
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND)
            throw SheetError(Kind::NotSpreadsheet, path);
        throw SheetError(rc == FREEXL_INSUFFICIENT_MEMORY ? Kind::TooLarge : Kind::Corrupt, path, freexlText(rc));
    }
    unsigned info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw SheetError(Kind::Encrypted, path);
    }
    // A failed query counts as the 1900 date system. The flag goes along with the number and date
    // cells that next() makes.
    m_date1904 = freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK && info == FREEXL_BIFF_DATEMODE_1904;
    unsigned sheets = 0;
    freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    const char* sheet = nullptr;
    unsigned short columns = 0;
    // The chain runs from left to right and stops at the first failure; the sheet has to be
    // selected before its dimensions are asked for.
    if (sheets == 0 || freexl_get_worksheet_name(m_handle, 0, &sheet) != FREEXL_OK
        || freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &m_rows, &columns) != FREEXL_OK) {
        freexl_close(m_handle);
        m_handle = nullptr;
        // FreeXL passes over what it cannot read; sheets the workbook lists and it
        // did not find are damage, not an empty workbook.
        if (listedSheets > 0)
            throw SheetError(Kind::Corrupt, path, QStringLiteral("as planilhas da pasta de trabalho não puderam ser lidas"));
        throw SheetError(Kind::EmptySheet, path, QStringLiteral("a pasta de trabalho não tem planilhas"));
    }
    // fromUtf8 copies the characters, so the name does not depend on the handle staying open.
    sheetName = QString::fromUtf8(sheet);
    m_columns = columns;
    // Compares the extent FreeXL reports, not the number of filled cells: with a limit of 50,000
    // rows, a sheet of 60,000 is refused however few of them hold anything.
    if (m_rows > unsigned(limits.rows) || m_columns > unsigned(limits.columns)) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw SheetError(Kind::TooLarge, path, QStringLiteral("%1 linhas por %2 colunas").arg(m_rows).arg(m_columns));
    }
    declaredRows = int(m_rows);
    declaredColumns = int(m_columns);
}

// Turns each outcome of reading and checking the stream into its own kind of SheetError. The sheet
// count is returned only for a stream that was read and judged neither encrypted nor corrupt.
int XlsSheetSource::checkWorkbook(const SheetLimits& limits) const
{
    // Excel 97 and later name the stream "Workbook", Excel 5 and 95 "Book".
    const CompoundStream stream =
        ReadCompoundStream(m_path, {QStringLiteral("Workbook"), QStringLiteral("Book")}, limits.sheetBytes);
    switch (stream.status) {
    case CompoundStream::Status::Missing:
        // A compound file without a workbook: an .xlsx saved with a password, a
        // Word document, an old template.
        throw SheetError(HasEncryptedPackage(m_path) ? Kind::Encrypted : Kind::NotSpreadsheet, m_path);
    case CompoundStream::Status::Damaged:
        throw SheetError(Kind::Corrupt, m_path, stream.fault);
    case CompoundStream::Status::TooLarge:
        throw SheetError(Kind::TooLarge, m_path, QStringLiteral("o fluxo %1 passa do limite de leitura").arg(stream.name));
    case CompoundStream::Status::Read:
        break;
    }
    const XlsWorkbookCheck check = CheckXlsWorkbook(stream.data);
    if (check.verdict == XlsWorkbookCheck::Verdict::Encrypted)
        throw SheetError(Kind::Encrypted, m_path);
    if (check.verdict == XlsWorkbookCheck::Verdict::Corrupt)
        throw SheetError(Kind::Corrupt, m_path, check.fault);
    return check.sheets;
}

XlsSheetSource::~XlsSheetSource()
{
    if (m_handle)
        freexl_close(m_handle);
}

// Empty rows are passed over but still counted: with only the first and fifth rows filled, two
// calls give the numbers 1 and 5, and the third returns false.
bool XlsSheetSource::next(SheetRow& row)
{
    while (m_nextRow < m_rows) {
        // The cursor advances before the cells are read, so after a throw it already stands past
        // the bad row.
        const unsigned r = m_nextRow++;
        row.number = int(r) + 1;
        row.cells.clear();
        for (unsigned c = 0; c < m_columns; ++c) {
            FreeXL_CellValue v;
            const int rc = freexl_get_cell_value(m_handle, r, (unsigned short)c, &v);
            if (rc != FREEXL_OK)
                throw SheetError(Kind::Corrupt, m_path,
                                 QStringLiteral("célula %1%2: %3").arg(SheetColumnName(int(c))).arg(r + 1).arg(freexlText(rc)));
            SheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell = MakeNumberCell(double(v.value.int_value), NumberFormatStyle::Plain, m_date1904);
                break;
            case FREEXL_CELL_DOUBLE:
                cell = MakeNumberCell(v.value.double_value, NumberFormatStyle::Plain, m_date1904);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell = MakeTextCell(QString::fromUtf8(v.value.text_value));
                break;
            case FREEXL_CELL_DATE:
                cell = MakeDateTimeCell(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate), QTime(),
                                        true, false, m_date1904);
                break;
            case FREEXL_CELL_DATETIME: {
                const QString t = QString::fromLatin1(v.value.text_value);
                // The text has the form "YYYY-MM-DD HH:MM:SS": ten characters of date, a separator
                // at index 10, and the time from index 11.
                cell = MakeDateTimeCell(QDate::fromString(t.left(10), Qt::ISODate),
                                        QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss")), true, true, m_date1904);
                break;
            }
            case FREEXL_CELL_TIME:
                cell = MakeDateTimeCell(QDate(), QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss")),
                                        false, true, m_date1904);
                break;
            default:
                break;
            }
            if (cell.isEmpty())
                continue;
            // Grows only as far as a filled column: if index 2 alone is filled, the row ends with
            // three cells, the first two default-made. Empty columns after the last filled one are
            // not stored.
            if (row.cells.size() <= qsizetype(c))
                row.cells.resize(qsizetype(c) + 1);
            row.cells[qsizetype(c)] = std::move(cell);
        }
        if (!row.cells.isEmpty())
            return true;
    }
    return false;
}

double XlsSheetSource::progress() const
{
    // A sheet without rows counts as finished, which also avoids dividing zero by zero. Otherwise
    // passed rows count whether filled or not: 50 of 200 gives 0.25.
    return m_rows == 0 ? 1.0 : double(m_nextRow) / double(m_rows);
}
