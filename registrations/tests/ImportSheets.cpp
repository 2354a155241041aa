/*
 * Turns a table of variants into a spreadsheet file for the import tests. The xlsx format is
 * written directly with libxlsxwriter; the xls format goes through a JSON file that a Python
 * script converts. Both ways return an empty string on success and a message otherwise.
 */
#include "registrations/tests/ImportSheets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <xlsxwriter.h>

namespace {

QString writeXlsx(const QString& path, const SheetTable& rows)
{
    // The library takes a plain C path, so the encoded name is kept in a variable that outlives
    // the call.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook)
        return QStringLiteral("libxlsxwriter não criou ") + path;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Planilha1");
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& v = row.at(c);
            // A null value writes no cell, but the column still counts, so later values keep their
            // place.
            if (!v.isValid() || v.isNull())
                continue;
            // Text stays text, so a code such as "0123" keeps its zero; any other type becomes a
            // number.
            if (v.typeId() == QMetaType::QString)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
        }
    }
    // Closing is what writes the file and frees the workbook, so errors in saving appear only
    // here.
    const lxw_error error = workbook_close(workbook);
    return error == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(error));
}

QString writeXls(const QString& path, const SheetTable& rows)
{
    QJsonArray table;
    for (const QVariantList& row : rows) {
        QJsonArray cells;
        for (const QVariant& v : row) {
            // A null keeps its slot in the array, or the cells after it would move left.
            if (!v.isValid() || v.isNull())
                cells.append(QJsonValue());
            else if (v.typeId() == QMetaType::QString)
                cells.append(v.toString());
            else
                cells.append(v.toDouble());
        }
        table.append(cells);
    }
    const QString json = path + QStringLiteral(".json");
    QFile out(json);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(table).toJson()) < 0)
        return QStringLiteral("não gravou ") + json;
    // Closed before the script starts, so that it reads the complete file.
    out.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TIVRA_IMPORT_XLS_SCRIPT), json, path});
    // Waits without a time limit; a failed start, a crash and a non-zero exit code all count as
    // failure, and the JSON then stays on disk.
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringLiteral("python3-xlwt falhou: ") + QString::fromUtf8(python.readAllStandardError());
    QFile::remove(json);
    return QString();
}

} // namespace

QString WriteImportSheet(const QString& path, const SheetTable& rows, ImportSheetFormat format)
{
    return format == ImportSheetFormat::Xlsx ? writeXlsx(path, rows) : writeXls(path, rows);
}
