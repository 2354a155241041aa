#pragma once
// Writes one worksheet of an .xlsx workbook, cell texts row by row from the top: each
// row goes to a scratch file as soon as the next one starts, so a sheet of a million
// rows never sits in memory, and every column ends up as wide as its longest text
// (within bounds). The file is made when the writer closes; until then nothing of it
// exists under its name, and a writer destroyed unclosed leaves none.
//
//     SheetWriter sheet(path);
//     sheet.setText(0, 0, QStringLiteral("Código"));   // row 1, column A
//     sheet.setText(1, 0, QStringLiteral("7"));
//     if (!sheet.close())
//         report(sheet.error());                        // "Não foi possível gravar ..."
//
// Rows are written in ascending order; a cell of a row already left is ignored. Owns
// the library's workbook; not copyable; one thread at a time; never throws.

#include <QString>

#include <memory>
#include <vector>

class SheetWriter final
{
public:
    explicit SheetWriter(const QString& path);
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    const QString& path() const { return m_path; }
    // The document's title, among the workbook's properties.
    void setTitle(const QString& title);
    // The cell's text; 0-based row and column.
    void setText(int row, int column, const QString& text);
    // Fits the columns and writes the file; false with error() when it cannot be
    // written (a folder without write permission, a full disk). Once only.
    bool close();
    const QString& error() const { return m_error; }

private:
    struct Book;
    QString m_path;
    QString m_title;
    QString m_error;
    std::unique_ptr<Book> m_book;
    std::vector<int> m_widths;
    int m_row = 0;
};
