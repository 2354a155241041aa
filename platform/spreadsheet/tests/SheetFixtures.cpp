/*
 * Makes workbooks at run time by three routes: XML parts zipped through libzip, a product table
 * written through libxlsxwriter, and .xls files from a Python script run as a child process.
 * XlsxParts works in memory alone, so a test can alter or drop parts before WriteZipParts puts
 * them on disk. The functions that write files return an empty string on success, which lets a
 * test compare the result with QString().
 */
#include "platform/spreadsheet/tests/SheetFixtures.h"

#include <QFile>
#include <QProcess>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r: prefix and as the stem of relationship types, so kRel +
// "/worksheet" is a complete Type value.
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

QString WriteZipParts(const QString& path, const SheetParts& parts, bool store)
{
    QFile::remove(path);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return QStringLiteral("zip_open %1").arg(code);
    for (const auto& [name, data] : parts) {
        // libzip reads the buffer as late as zip_close, so it gets a copy of its own. The final 1
        // passed to zip_source_buffer makes libzip release it with free(), hence malloc and not
        // new. Asking for at least one byte keeps an empty part from getting the null pointer that
        // malloc(0) may return.
        void* copy = std::malloc(size_t(std::max<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        const zip_int64_t index = src ? zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || (store && zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0)) {
            // The text belongs to the archive, so it is copied before zip_discard frees it.
            const QString error = QString::fromUtf8(zip_strerror(z));
            if (index < 0)
                zip_source_free(src);   // once added, the archive owns it
            zip_discard(z);
            return error;
        }
    }
    // The file is written here, so a full disk or a bad path can show up this late. A failed
    // zip_close leaves the archive open, and zip_discard then frees it.
    if (zip_close(z) < 0) {
        const QString error = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        return error;
    }
    return {};
}

// The parts link up by id and path: _rels/.rels leads to xl/workbook.xml, whose sheet carries r:id
// rId1, and workbook.xml.rels maps rId1 to worksheets/sheet1.xml. Changing one end of a link
// without the other breaks the package. The shape's strings go in unescaped, so they must already
// be valid XML.
SheetParts XlsxParts(const XlsxShape& shape)
{
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    QByteArray rootRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "</Relationships>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel
                          + "\"><workbookPr " + shape.workbookPr + "/><sheets>"
                            "<sheet name=\"Planilha1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray wbRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!shape.sharedStrings.isEmpty())
        wbRels += "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    // Styles keep rId3 even when there are no shared strings; ids need to be unique, not
    // consecutive.
    if (!shape.styles.isEmpty())
        wbRels += "<Relationship Id=\"rId3\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    wbRels += "</Relationships>";
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">";
    if (!shape.dimension.isEmpty())
        sheet += "<dimension ref=\"" + shape.dimension + "\"/>";
    sheet += "<sheetData>" + shape.sheetData + "</sheetData></worksheet>";
    SheetParts parts = {{QStringLiteral("[Content_Types].xml"), types},
                        {QStringLiteral("_rels/.rels"), rootRels},
                        {QStringLiteral("xl/workbook.xml"), workbook},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    if (!shape.sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), shape.sharedStrings});
    if (!shape.styles.isEmpty())
        parts.append({QStringLiteral("xl/styles.xml"), shape.styles});
    return parts;
}

// Rows are written from the top down, which constant-memory mode requires, since it flushes a row
// once a later one begins. Data rows leave columns C, E, W, X and Y blank, and column Z holds a
// value but has no title, so a reader meets gaps and a column beyond the header.
QString WriteProductSheet(const QString& path, int rows, bool constantMemory)
{
    static const char* const titles[] = {"COD.FISCAL", "DESCRICAO", "REDUZIDA", "EMB.COMPRA", "EMB.VENDA", "SESSAO",
                                         "GRUPO", "SUBGRUPO", "FIG FISCAL", "GENERO", "NCM", "TIPODESCTO", "VALOR DSCTO",
                                         "EAN", "MARGEM", "MARKUP", "VLR VENDA", "MARCA", "OBS", "ESTOQUE", "FORNECEDOR",
                                         "CUSTO", "ORIGEM", "DESTINO"};
    static const char* const units[] = {"UN", "KG", "CX", "PC", "LT"};
    static const char* const names[] = {"CAFÉ TORRADO", "AÇÚCAR CRISTAL", "FEIJÃO CARIOCA", "ARROZ AGULHINHA",
                                        "MACARRÃO PARAFUSO", "ÓLEO DE SOJA", "LEITE LONGA VIDA"};
    QFile::remove(path);
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
    if (!wb)
        return QStringLiteral("workbook_new_opt");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Produtos");
    for (int c = 0; c < 24; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    char text[96];
    for (int i = 1; i <= rows; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        worksheet_write_number(ws, r, 0, i, nullptr);
        // The row number keeps each description different: row 8 gives "AÇÚCAR CRISTAL 8", from
        // names[1].
        snprintf(text, sizeof text, "%s %d", names[i % 7], i);
        worksheet_write_string(ws, r, 1, text, nullptr);
        worksheet_write_string(ws, r, 3, units[i % 5], nullptr);
        worksheet_write_number(ws, r, 5, 1 + i % 4, nullptr);
        worksheet_write_number(ws, r, 6, 1 + i % 9, nullptr);
        worksheet_write_number(ws, r, 7, 1 + i % 3, nullptr);
        worksheet_write_number(ws, r, 8, 1, nullptr);
        worksheet_write_number(ws, r, 9, 1 + i % 2, nullptr);
        worksheet_write_number(ws, r, 10, 1012100 + (i % 500) * 10000, nullptr);   // NCM, some with a lost zero
        worksheet_write_string(ws, r, 11, i % 3 ? "%" : "R$", nullptr);
        worksheet_write_number(ws, r, 12, (i % 10) / 2.0, nullptr);
        worksheet_write_number(ws, r, 13, 7890000000000.0 + i, nullptr);             // EAN
        worksheet_write_number(ws, r, 14, 30.5, nullptr);
        worksheet_write_number(ws, r, 15, 1.45, nullptr);
        // Prices run from 0.99 to 50.98 and repeat after 5000 rows; row 1 gets 0.01 + 0.99 = 1.00.
        worksheet_write_number(ws, r, 16, (i % 5000) / 100.0 + 0.99, nullptr);
        worksheet_write_string(ws, r, 17, "MARCA BOA", nullptr);
        // libxlsxwriter writes no cell for an empty string without a format, so column S is filled
        // on every tenth row and absent on the others.
        worksheet_write_string(ws, r, 18, i % 10 ? "" : "conferir validade", nullptr);
        worksheet_write_number(ws, r, 19, i % 40, nullptr);
        worksheet_write_number(ws, r, 20, 1 + i % 30, nullptr);
        worksheet_write_number(ws, r, 21, 3.75, nullptr);
        snprintf(text, sizeof text, "REF-%06d", i);
        worksheet_write_string(ws, r, 25, text, nullptr);
    }
    // Assembles and writes the file, and frees the workbook whether or not that succeeds, so wb
    // and ws must not be used afterwards.
    const lxw_error rc = workbook_close(wb);
    return rc == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(rc));
}

QString MakeXlsFixture(const QString& name, const QString& path)
{
    QProcess p;
    // The script macro has to expand to a string literal, because QStringLiteral works on literals
    // alone.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TIVRA_SHEET_FIXTURE_SCRIPT), name, path});
    // waitForFinished is false both when Python cannot start and when the script runs past 60
    // seconds. A script still running is killed as p is destroyed. A script that ends by itself
    // must also exit with 0; otherwise its error output becomes part of the answer.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("make_xls.py %1: %2").arg(name, QString::fromUtf8(p.readAllStandardError()));
    return {};
}
