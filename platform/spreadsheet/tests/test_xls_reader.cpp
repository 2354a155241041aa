// .xls workbooks written by python3-xlwt: the same cells as the .xlsx tests read
// the same way, the 1904 date system, and the first sheet only.
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/spreadsheet/SheetValues.h"
#include "platform/spreadsheet/tests/SheetFixtures.h"
#include "platform/spreadsheet/tests/SheetTestRead.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// Makes the named workbook in a new directory and returns its path. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value, so after a failed write
// the path still comes back and the caller goes on to read it.
QString fixture(const QString& name)
{
    const QString path = TestEnv::newDir(QStringLiteral("xls-") + name) + QLatin1Char('/') + name + QStringLiteral(".xls");
    const QString error = MakeXlsFixture(name, path);
    EXPECT_EQ(error, QString());
    return path;
}

TEST(XlsReader, EveryKindOfCellReadsAsInAnXlsx)
{
    const QString path = fixture(QStringLiteral("cells"));
    // This reader serves only the format and sheet name checks; ReadAllRows is given the path, not
    // this reader.
    SheetReader reader(path);
    EXPECT_EQ(reader.format(), SheetFileFormat::Xls);
    EXPECT_EQ(reader.sheetName(), QStringLiteral("Produtos"));
    const std::vector<SheetRow> rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text(1), QStringLiteral("DESCRICAO"));

    const SheetRow& r2 = rows[1];
    EXPECT_EQ(r2.number, 2);
    EXPECT_EQ(r2.text(0), QStringLiteral("17"));
    EXPECT_EQ(r2.text(1), QStringLiteral("Café Pilão 500g"));
    EXPECT_EQ(r2.text(2), QStringLiteral("1012100")) << "a zero-padding format does not make text";
    // The stored number has lost its leading zero: 1012100 has seven digits, and asking for a code
    // of 8 gives 01012100.
    EXPECT_EQ(SheetCodeText(r2.cell(2), {8}), QStringLiteral("01012100"));
    EXPECT_EQ(r2.text(3), QStringLiteral("7894900011517"));
    EXPECT_EQ(r2.text(4), QStringLiteral("12,5"));

    const SheetRow& r3 = rows[2];
    EXPECT_EQ(r3.text(0), QStringLiteral("A-17"));
    EXPECT_EQ(r3.cell(1).kind, SheetValueKind::Date);
    EXPECT_EQ(r3.text(1), QStringLiteral("15/03/2024"));
    // The number field keeps the stored day serial: 45366 is 15 March 2024 when days are counted
    // in the 1900 system.
    EXPECT_EQ(r3.cell(1).number, QStringLiteral("45366"));
    EXPECT_EQ(r3.cell(2).kind, SheetValueKind::DateTime);
    EXPECT_EQ(r3.text(2), QStringLiteral("15/03/2024 14:30:05"));
    EXPECT_EQ(r3.cell(3).kind, SheetValueKind::Time);
    EXPECT_EQ(r3.text(3), QStringLiteral("08:15:00"));

    const SheetRow& r5 = rows[3];
    EXPECT_EQ(r5.number, 5) << "the empty fourth row is passed over";
    EXPECT_EQ(r5.text(0), QStringLiteral("-0,25"));
    EXPECT_TRUE(r5.cell(1).isEmpty());
    EXPECT_EQ(r5.text(2), QStringLiteral("texto"));
    EXPECT_EQ(r5.text(6), QStringLiteral("longe"));
    // The last value is in column index 6, so the row holds 7 cells, gaps included.
    EXPECT_EQ(r5.cells.size(), 7);
}

TEST(XlsReader, The1904DateSystemIsHonoured)
{
    const std::vector<SheetRow> rows = ReadAllRows(fixture(QStringLiteral("date1904")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].text(0), QStringLiteral("15/03/2024"));
    EXPECT_EQ(rows[1].cell(0).value.toDate(), QDate(2024, 3, 15));
    // The same day as serial 45366 in the other fixture: the 1904 system starts 1462 days later,
    // and 45366 - 1462 = 43904. Reading it by the 1900 system would give a date about four years
    // too early.
    EXPECT_EQ(rows[1].cell(0).number, QStringLiteral("43904"));
}

TEST(XlsReader, EmptyAndHeaderOnlySheetsAreToldApart)
{
    const struct
    {
        const char* name;
        SheetError::Kind kind;
    } cases[] = {{"empty", SheetError::Kind::EmptySheet}, {"header", SheetError::Kind::HeaderOnly}};
    for (const auto& c : cases) {
        try {
            // The callback returns true to ask for more rows, so the read ends by itself and the
            // verdict on emptiness comes as an exception. Reaching the next line means that
            // nothing was thrown.
            ReadSheetRows(fixture(QString::fromLatin1(c.name)), [](const SheetRow&) { return true; });
            ADD_FAILURE() << c.name << " was read";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        }
    }
}

} // namespace
