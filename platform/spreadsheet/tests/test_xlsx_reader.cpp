// .xlsx files as libxlsxwriter and other writers produce them: every kind of cell,
// shared and inline strings, styles that make numbers dates, the 1904 date system,
// sparse rows and columns, and cells without references.
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/spreadsheet/SheetValues.h"
#include "platform/spreadsheet/tests/SheetFixtures.h"
#include "platform/spreadsheet/tests/SheetTestRead.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// Every kind of cell through libxlsxwriter; with `constantMemory` its strings go
// inline instead of into the shared-string table.
QString writeKinds(const QString& path, bool constantMemory)
{
    // In constant-memory mode libxlsxwriter writes out a row as soon as a later one is started, so
    // the cells below must be written in rising row order. A cell added to an earlier row further
    // down would be lost in that mode.
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // Formats belong to the workbook, and workbook_close frees them with it.
    lxw_format* date = workbook_add_format(wb);
    // A date is stored as a plain number; only its number format tells the reader that it is a
    // date.
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "dd/mm/yyyy hh:mm:ss");
    lxw_format* clock = workbook_add_format(wb);
    format_set_num_format(clock, "hh:mm");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Produtos");
    const char* titles[] = {"COD.FISCAL", "DESCRICAO", "NCM", "EAN", "VLR VENDA"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], bold);
    // Rows and columns count from 0 here, so row 1 is sheet row 2, the one whose SheetRow::number
    // is 2.
    worksheet_write_number(ws, 1, 0, 17, nullptr);
    worksheet_write_string(ws, 1, 1, "  Café Pilão 500g  ", nullptr);
    worksheet_write_number(ws, 1, 2, 1012100, nullptr);
    // Thirteen digits are well below 2^53, so the double holds the code exactly.
    worksheet_write_number(ws, 1, 3, 7894900011517.0, nullptr);
    worksheet_write_number(ws, 1, 4, 1234.5, money);
    worksheet_write_string(ws, 2, 0, "A-17", nullptr);
    lxw_datetime day = {2024, 3, 15, 0, 0, 0};
    worksheet_write_datetime(ws, 2, 1, &day, date);
    lxw_datetime at = {2024, 3, 15, 14, 30, 5};
    worksheet_write_datetime(ws, 2, 2, &at, stamp);
    // With year, month and day at zero only the fraction of a day is stored: 08:15 is 8.25 / 24 =
    // 0.34375.
    lxw_datetime time = {0, 0, 0, 8, 15, 0};
    worksheet_write_datetime(ws, 2, 3, &time, clock);
    worksheet_write_boolean(ws, 2, 4, 1, nullptr);
    // Row 4 holds formatted blanks only: no value, so it is passed over.
    worksheet_write_blank(ws, 3, 0, bold);
    worksheet_write_blank(ws, 3, 5, bold);
    worksheet_write_number(ws, 4, 0, -0.25, nullptr);
    lxw_rich_string_tuple plain = {nullptr, const_cast<char*>("Açúcar ")};
    lxw_rich_string_tuple strong = {bold, const_cast<char*>("Cristal")};
    // The list of runs must end with a null pointer, and libxlsxwriter wants at least two runs in
    // a rich string.
    lxw_rich_string_tuple* runs[] = {&plain, &strong, nullptr};
    worksheet_write_rich_string(ws, 4, 1, runs, nullptr);
    // libxlsxwriter does not calculate formulas; it stores the result passed here. A2 holds 17, so
    // 34 is what a spreadsheet program would show.
    worksheet_write_formula_num(ws, 4, 2, "=A2*2", nullptr, 34);
    worksheet_write_formula_str(ws, 4, 3, "=B2&\"\"", nullptr, "Café Pilão 500g");
    worksheet_write_string(ws, 4, 6, "longe", nullptr);
    // Row index 9 and column index 25 make cell Z10, which leaves sheet rows 6 to 9 absent from
    // the file and a wide gap before the only value.
    worksheet_write_string(ws, 9, 25, "REF-1", nullptr);
    // A second sheet with a value of its own: if the reader went on into it, the count of five
    // rows in the test would fail.
    lxw_worksheet* other = workbook_add_worksheet(wb, "Outra");
    worksheet_write_string(other, 0, 0, "não é esta", nullptr);
    // The file is put together only on closing, so this is where a write error shows. An empty
    // string means success, as with the other fixture writers used in these tests.
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("workbook_close");
}

// The parameter is passed on as constantMemory, so one set of expectations covers both ways of
// storing strings.
class XlsxKinds : public ::testing::TestWithParam<bool>
{
};

TEST_P(XlsxKinds, EveryKindOfCellReadsAsTheImportExpects)
{
    const QString path = TestEnv::newDir(QStringLiteral("xlsx-kinds")) + QStringLiteral("/kinds.xlsx");
    ASSERT_EQ(writeKinds(path, GetParam()), QString());
    SheetReader reader(path);
    EXPECT_EQ(reader.format(), SheetFileFormat::Xlsx);
    EXPECT_EQ(reader.sheetName(), QStringLiteral("Produtos"));
    std::vector<SheetRow> rows;
    // The same row object is filled again by each call, so every row is copied into the list
    // before the next one is read.
    for (SheetRow row; reader.next(row);)
        rows.push_back(row);
    // Checked after next has returned false, when the whole sheet has been consumed.
    EXPECT_EQ(reader.progress(), 1.0);

    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].text(0), QStringLiteral("COD.FISCAL"));
    EXPECT_EQ(rows[0].text(4), QStringLiteral("VLR VENDA"));

    const SheetRow& r2 = rows[1];
    EXPECT_EQ(r2.number, 2);
    EXPECT_EQ(r2.text(0), QStringLiteral("17"));
    EXPECT_EQ(r2.cell(0).kind, SheetValueKind::Number);
    EXPECT_EQ(r2.text(1), QStringLiteral("Café Pilão 500g")) << "trimmed, accents kept";
    EXPECT_EQ(r2.text(2), QStringLiteral("1012100"));
    EXPECT_EQ(SheetCodeText(r2.cell(2), {8}), QStringLiteral("01012100"));
    EXPECT_EQ(r2.text(3), QStringLiteral("7894900011517"));
    EXPECT_EQ(r2.text(4), QStringLiteral("1234,5")) << "a money format is still a number";
    // The text is for display and has a decimal comma; the number field keeps the stored form with
    // a point.
    EXPECT_EQ(r2.cell(4).number, QStringLiteral("1234.5"));

    const SheetRow& r3 = rows[2];
    EXPECT_EQ(r3.number, 3);
    EXPECT_EQ(r3.text(0), QStringLiteral("A-17"));
    EXPECT_EQ(r3.cell(1).kind, SheetValueKind::Date);
    EXPECT_EQ(r3.text(1), QStringLiteral("15/03/2024"));
    EXPECT_EQ(r3.cell(1).value.toDate(), QDate(2024, 3, 15));
    EXPECT_EQ(r3.cell(2).kind, SheetValueKind::DateTime);
    EXPECT_EQ(r3.text(2), QStringLiteral("15/03/2024 14:30:05"));
    EXPECT_EQ(r3.cell(3).kind, SheetValueKind::Time);
    EXPECT_EQ(r3.text(3), QStringLiteral("08:15:00"));
    EXPECT_EQ(r3.cell(4).kind, SheetValueKind::Boolean);
    EXPECT_EQ(r3.text(4), QStringLiteral("VERDADEIRO"));

    const SheetRow& r5 = rows[3];
    EXPECT_EQ(r5.number, 5) << "the row of formatted blanks is passed over";
    EXPECT_EQ(r5.text(0), QStringLiteral("-0,25"));
    EXPECT_EQ(r5.text(1), QStringLiteral("Açúcar Cristal")) << "rich-text runs joined";
    EXPECT_EQ(r5.text(2), QStringLiteral("34")) << "a formula reads as its stored result";
    EXPECT_EQ(r5.text(3), QStringLiteral("Café Pilão 500g"));
    EXPECT_TRUE(r5.cell(4).isEmpty());
    EXPECT_TRUE(r5.cell(5).isEmpty());
    EXPECT_EQ(r5.text(6), QStringLiteral("longe"));
    EXPECT_EQ(r5.cells.size(), 7) << "no cells stored past the last value";
    // An index past the stored cells gives an empty cell, so callers may ask for a column that a
    // short row does not have.
    EXPECT_TRUE(r5.cell(99).isEmpty());

    EXPECT_EQ(rows[4].number, 10);
    EXPECT_EQ(rows[4].text(25), QStringLiteral("REF-1")) << "column Z, beyond the titles";
}

// Bool() runs the suite with false and then true. The names replace the bare indexes 0 and 1 in
// the test output.
INSTANTIATE_TEST_SUITE_P(SharedAndInlineStrings, XlsxKinds, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InlineStrings") : std::string("SharedStrings");
                         });

// Shapes libxlsxwriter never writes but other programs do.
TEST(XlsxReader, OtherWritersShapesReadAlike)
{
    XlsxShape shape;
    // Switches the workbook to 1904 dates, so that serial 43904 below is 15 March 2024 and not a
    // day in 2020.
    shape.workbookPr = "date1904=\"1\"";
    shape.dimension = "A1:F4";
    // The strings carry a namespace prefix on purpose. In the third one _x005F_ is an escaped
    // underscore, so a single pass of decoding leaves _x0041_; a second pass would wrongly turn
    // that into the letter A.
    shape.sharedStrings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
        "<x:si><x:t xml:space=\"preserve\">linha_x000D_\nnova</x:t></x:si>"
        "<x:si><x:r><x:t>TOKYO</x:t></x:r><x:rPh sb=\"0\" eb=\"1\"><x:t>とうきょう</x:t></x:rPh></x:si>"
        "<x:si><x:t>literal _x005F_x0041_</x:t></x:si>"
        "</x:sst>";
    // A cell's s attribute indexes the cellXfs list: s=1 is format 164, a date, and s=2 is format
    // 165, a time. The cellStyleXfs list holds xf elements too, and counting those as well would
    // make s=2 the plain format 0, so B3 would no longer read as a time.
    shape.styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                   "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/></numFmts>"
                   "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
                   "<cellXfs count=\"3\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"164\" xfId=\"0\"/>"
                   "<xf numFmtId=\"165\" xfId=\"1\"/></cellXfs></styleSheet>";
    // No row or cell references in row 1; the cells then follow one another.
    shape.sheetData = "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>"
                      "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>43904</v></c><c r=\"B3\" s=\"2\"><v>0.5</v></c>"
                      "<c r=\"C3\" t=\"e\"><v>#N/A</v></c><c r=\"D3\" t=\"b\"><v>0</v></c>"
                      "<c r=\"E3\" t=\"d\"><v>2024-03-15T10:00:00</v></c><c r=\"F3\" s=\"1\"/></row>"
                      "<row><c t=\"inlineStr\"><is><t>  só inline  </t></is></c><c><v>1.5E-3</v></c>"
                      "<c s=\"7\"><v>2</v></c></row>";
    const QString path = TestEnv::newDir(QStringLiteral("xlsx-shapes")) + QStringLiteral("/shapes.xlsx");
    ASSERT_EQ(WriteZipParts(path, XlsxParts(shape)), QString());

    SheetReader reader(path);
    // Both figures come from the declared dimension A1:F4, not from the data: four rows are
    // declared but only three are present, as row 2 is missing.
    EXPECT_EQ(reader.declaredRows(), 4);
    EXPECT_EQ(reader.declaredColumns(), 6);
    const std::vector<SheetRow> rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 3u);
    // The row has no r attribute, so its number comes from its place as the first row; its cells
    // likewise take columns A, B and C in order.
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].text(0), QStringLiteral("linha\r\nnova")) << "escaped carriage return";
    EXPECT_EQ(rows[0].text(1), QStringLiteral("TOKYO")) << "phonetic guide left out";
    EXPECT_EQ(rows[0].text(2), QStringLiteral("literal _x0041_")) << "an escaped escape stays literal";

    EXPECT_EQ(rows[1].number, 3);
    EXPECT_EQ(rows[1].text(0), QStringLiteral("15/03/2024")) << "1904 date system";
    EXPECT_EQ(rows[1].cell(1).kind, SheetValueKind::Time);
    // 0.5 is half a day, so the [h]:mm format gives noon.
    EXPECT_EQ(rows[1].text(1), QStringLiteral("12:00:00"));
    EXPECT_EQ(rows[1].cell(2).kind, SheetValueKind::Error);
    // A cell of type e keeps the error code from the file as its text.
    EXPECT_EQ(rows[1].text(2), QStringLiteral("#N/A"));
    EXPECT_EQ(rows[1].text(3), QStringLiteral("FALSO"));
    // A cell of type d holds an ISO date and time instead of a serial, so the 1904 setting does
    // not shift it.
    EXPECT_EQ(rows[1].text(4), QStringLiteral("15/03/2024 10:00:00"));
    // F3 has a style but no value, so the row ends at E3 with 5 cells, although the dimension
    // declares 6 columns.
    EXPECT_EQ(rows[1].cells.size(), 5) << "a styled cell without a value adds nothing";

    EXPECT_EQ(rows[2].number, 4) << "a row without a reference follows the previous one";
    EXPECT_EQ(rows[2].text(0), QStringLiteral("só inline"));
    // 1.5E-3 is 0.0015, shown in full and with a decimal comma.
    EXPECT_EQ(rows[2].text(1), QStringLiteral("0,0015"));
    EXPECT_EQ(rows[2].cell(1).number, QStringLiteral("1.5E-3")) << "the stored text, as written";
    EXPECT_EQ(rows[2].text(2), QStringLiteral("2")) << "an unknown style is a plain number";
}

TEST(XlsxReader, ValuesOfTheWrongTypeAreCellErrorsNotFileErrors)
{
    XlsxShape shape;
    // Three cells whose content does not fit their type: a number with a decimal comma, a boolean
    // that is neither 0 nor 1, and a date that is a word. D2 after them is well formed, to show
    // that reading goes on.
    shape.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>PRECO</t></is></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>12,50</v></c><c r=\"B2\" t=\"b\"><v>talvez</v></c>"
                      "<c r=\"C2\" t=\"d\"><v>ontem</v></c><c r=\"D2\"><v>7</v></c></row>";
    const QString path = TestEnv::newDir(QStringLiteral("xlsx-wrong")) + QStringLiteral("/wrong.xlsx");
    ASSERT_EQ(WriteZipParts(path, XlsxParts(shape)), QString());
    const std::vector<SheetRow> rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 2u);
    // Columns A to C become Error cells, and the checks below show that each keeps its raw text,
    // so a message can quote what the file holds.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(rows[1].cell(c).kind, SheetValueKind::Error) << c;
    EXPECT_EQ(rows[1].text(0), QStringLiteral("12,50"));
    EXPECT_EQ(rows[1].text(1), QStringLiteral("talvez"));
    EXPECT_EQ(rows[1].text(2), QStringLiteral("ontem"));
    EXPECT_EQ(rows[1].text(3), QStringLiteral("7")) << "the row goes on after them";
}

TEST(XlsxReader, ProductLayoutStreamsWithCodesAndProgress)
{
    const QString path = TestEnv::newDir(QStringLiteral("xlsx-products")) + QStringLiteral("/produtos.xlsx");
    ASSERT_EQ(WriteProductSheet(path, 500), QString());
    SheetReader reader(path);
    // 500 products and the title row make 501; the 26 columns run from A to Z.
    EXPECT_EQ(reader.declaredRows(), 501);
    EXPECT_EQ(reader.declaredColumns(), 26);
    SheetRow row;
    // The title row is taken before the loop, so count holds products only.
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row.text(10), QStringLiteral("NCM"));
    double before = reader.progress();
    int count = 0;
    while (reader.next(row)) {
        ++count;
        // Progress may stand still between rows but must not go back.
        EXPECT_GE(reader.progress(), before);
        before = reader.progress();
        // Sheet row 2 is the first product, as row 1 holds the titles.
        if (row.number == 2) {
            EXPECT_EQ(row.text(1), QStringLiteral("AÇÚCAR CRISTAL 1"));
            EXPECT_EQ(row.text(3), QStringLiteral("KG"));
            EXPECT_EQ(SheetCodeText(row.cell(10), {8}), QStringLiteral("01022100"));
            // Several lengths may be passed for one code; the result has 13 digits, one of the
            // four given.
            EXPECT_EQ(SheetCodeText(row.cell(13), {8, 12, 13, 14}), QStringLiteral("7890000000001"));
            EXPECT_EQ(row.text(11), QStringLiteral("%"));
            EXPECT_EQ(row.text(12), QStringLiteral("0,5"));
            EXPECT_EQ(row.text(16), QStringLiteral("1"));
            EXPECT_EQ(row.text(25), QStringLiteral("REF-000001"));
        }
    }
    EXPECT_EQ(count, 500);
    // The last call to next returned false and left the row as it was, so it still holds the final
    // product.
    EXPECT_EQ(row.number, 501);
    EXPECT_EQ(reader.progress(), 1.0);
}

TEST(XlsxReader, ReadSheetRowsStopsWhenAskedAndJudgesEmptiness)
{
    const QString dir = TestEnv::newDir(QStringLiteral("xlsx-read-rows"));
    const QString products = dir + QStringLiteral("/produtos.xlsx");
    ASSERT_EQ(WriteProductSheet(products, 50), QString());
    int seen = 0;
    // The callback returns false on its tenth call, since 10 < 10 fails. The row that asked for
    // the stop has already been delivered, so it counts and rows is 10, not 9.
    const SheetReadResult stopped = ReadSheetRows(products, [&](const SheetRow&) { return ++seen < 10; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.rows, 10);
    const SheetReadResult all = ReadSheetRows(products, [](const SheetRow&) { return true; });
    EXPECT_FALSE(all.stopped);
    // Rows counts the title row too: 50 + 1. The sheet has no gaps, so the last row number is the
    // same figure.
    EXPECT_EQ(all.rows, 51);
    EXPECT_EQ(all.lastRowNumber, 51);

    const QString header = dir + QStringLiteral("/titulos.xlsx");
    // With no products the sheet holds its title row and nothing else.
    ASSERT_EQ(WriteProductSheet(header, 0), QString());
    XlsxShape blank;
    // The only cell has a style and no value, so the sheet counts as empty even though a row
    // element is there.
    blank.sheetData = "<row r=\"1\"><c r=\"A1\" s=\"0\"/></row>";
    const QString empty = dir + QStringLiteral("/vazia.xlsx");
    ASSERT_EQ(WriteZipParts(empty, XlsxParts(blank)), QString());
    const struct
    {
        QString path;
        SheetError::Kind kind;
        // HeaderOnly is known only once the sheet has ended, so the title row reaches the callback
        // before the exception. Callers must expect to have been given a row when that error
        // arrives.
        int rowsSeen;
    } cases[] = {{header, SheetError::Kind::HeaderOnly, 1}, {empty, SheetError::Kind::EmptySheet, 0}};
    for (const auto& c : cases) {
        int rowsSeen = 0;
        try {
            ReadSheetRows(c.path, [&](const SheetRow&) { ++rowsSeen; return true; });
            ADD_FAILURE() << c.path.toStdString() << " was read";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        // Placed after the try block so that it also runs when the exception was thrown, which is
        // the expected path.
        EXPECT_EQ(rowsSeen, c.rowsSeen);
    }
}

} // namespace
