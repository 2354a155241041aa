#include "core/maintenance/DataSetExport.h"

#include "platform/dataset/ClientDataSet.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>

QString DataSetRowsText(const ClientDataSet& dataSet, const QStringList& fieldNames)
{
    // DisplayTextAt takes the position in the field list.
    QList<int> columns;
    for (const QString& name : fieldNames)
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            if (dataSet.Fields(i)->name().compare(name, Qt::CaseInsensitive) == 0) {
                columns << i;
                break;
            }
    QStringList rows;
    const int count = dataSet.Active() ? dataSet.VisibleRowCount() : 0;
    for (int row = 0; row < count; ++row) {
        QStringList cells;
        for (int c : columns)
            cells << dataSet.DisplayTextAt(row, c);
        rows << cells.join(QLatin1Char('\t'));
    }
    return rows.join(QStringLiteral("\r\n"));
}

bool ExportDataSetToXlsx(const ClientDataSet& dataSet, const QString& path, QString* error)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("não foi possível criar ") + path;
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const int fields = dataSet.FieldCount();
    std::vector<int> widths(size_t(fields), 0);
    auto put = [&](int row, int col, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), nullptr);
        widths[size_t(col)] = std::max(widths[size_t(col)], int(text.size()));
    };
    for (int c = 0; c < fields; ++c)
        put(0, c, dataSet.Fields(c)->displayLabel());
    const int rows = dataSet.Active() ? dataSet.VisibleRowCount() : 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < fields; ++c) {
            const DataField* f = dataSet.Fields(c);
            if (f->index() >= 0)
                put(r + 1, c, FieldValue::ToText(dataSet.ValueAt(r, f->index()), f->type()));
        }
    for (int c = 0; c < fields; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[size_t(c)] + 2, 6, 80), nullptr);
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}
