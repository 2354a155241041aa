#include "platform/spreadsheet/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

// Column widths in characters: room for the longest text, never too narrow to see
// nor wider than a screen.
constexpr int kMinWidth = 6;
constexpr int kMaxWidth = 80;

// Why a workbook could not be written where it was asked for, in words.
QString writeFailure(const QString& path, lxw_error rc)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    QString why;
    if (!folder.exists())
        why = QStringLiteral("a pasta %1 não existe").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (!folder.isWritable())
        why = QStringLiteral("sem permissão de gravação na pasta %1").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (file.exists() && !file.isWritable())
        why = QStringLiteral("o arquivo está protegido contra gravação");
    else
        why = QString::fromUtf8(lxw_strerror(rc));
    return QStringLiteral("Não foi possível gravar %1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

struct SheetWriter::Book {
    QString scratch; // the name written to until the file is complete
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;

    ~Book()
    {
        if (workbook) {
            // Freed without writing anything, and the half-written scratch goes too.
            lxw_workbook_free(workbook);
            QFile::remove(scratch);
        }
    }
};

SheetWriter::SheetWriter(const QString& path)
    : m_path(path)
    , m_book(std::make_unique<Book>())
{
    m_book->scratch = path + QStringLiteral(".part");
    lxw_workbook_options options{};
    // Each row goes to the scratch file once the next one starts.
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(m_book->scratch);
    m_book->workbook = workbook_new_opt(name.constData(), &options);
    if (m_book->workbook)
        m_book->sheet = workbook_add_worksheet(m_book->workbook, nullptr);
    if (!m_book->sheet)
        m_error = QStringLiteral("Não foi possível criar a planilha %1").arg(QDir::toNativeSeparators(path));
}

SheetWriter::~SheetWriter() = default;

void SheetWriter::setTitle(const QString& title)
{
    m_title = title;
}

void SheetWriter::setText(int row, int column, const QString& text)
{
    if (!m_book->sheet || row < m_row || column < 0)
        return;
    m_row = row;
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    worksheet_write_string(m_book->sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr);
    if (size_t(column) >= m_widths.size())
        m_widths.resize(size_t(column) + 1, 0);
    m_widths[size_t(column)] = std::max(m_widths[size_t(column)], int(text.size()));
}

bool SheetWriter::close()
{
    if (!m_book->workbook || !m_book->sheet)
        return false;
    for (size_t c = 0; c < m_widths.size(); ++c)
        worksheet_set_column(m_book->sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(m_widths[c] + 2, kMinWidth, kMaxWidth),
                             nullptr);
    const QByteArray title = m_title.toUtf8();
    if (!m_title.isEmpty()) {
        lxw_doc_properties props{};
        props.title = const_cast<char*>(title.constData());
        workbook_set_properties(m_book->workbook, &props);
    }
    lxw_workbook* workbook = m_book->workbook;
    m_book->workbook = nullptr; // closing frees it, whatever the result
    const lxw_error rc = workbook_close(workbook);
    bool written = rc == LXW_NO_ERROR;
    if (written) {
        QFile::remove(m_path);
        written = QFile::rename(m_book->scratch, m_path);
        if (!written)
            m_error = writeFailure(m_path, LXW_ERROR_CREATING_XLSX_FILE);
    } else {
        m_error = writeFailure(m_path, rc);
    }
    QFile::remove(m_book->scratch);
    m_book->sheet = nullptr;
    return written;
}
