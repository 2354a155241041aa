// The SQL tool's copy and spreadsheet export of a query's rows.
#include "core/maintenance/DataSetExport.h"
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/testsupport/TestEnv.h"


#include <gtest/gtest.h>

namespace {

// Builds two records, with only PRD_NAME given a display label, so the tests can tell a label from
// a field name. The accents and the ampersand check that text survives encoding and the sheet's
// XML.
void fill(ClientDataSet& ds)
{
    FieldDef id;
    id.name = QStringLiteral("PRD_ID");
    id.type = FieldType::Integer;
    FieldDef name;
    name.name = QStringLiteral("PRD_NAME");
    name.type = FieldType::String;
    name.size = 40;
    name.displayLabel = QStringLiteral("Descrição");
    ds.CreateDataSet({id, name});
    for (const auto& [i, n] : {std::pair{7, "Café"}, std::pair{9, "Açúcar & Cia"}}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("PRD_ID"))->setValue(i);
        ds.FieldByName(QStringLiteral("PRD_NAME"))->setValue(QString::fromUtf8(n));
        ds.Post();
    }
}

TEST(DataSetExport, CopyJoinsTheShownColumnsWithTabsAndLeavesTheCursor)
{
    ClientDataSet ds;
    fill(ds);
    // The copy has to visit both records, so the cursor is set on the second one first and RecNo
    // must still be 2 afterwards.
    ds.Last();
    // Columns follow the order of the list passed in, here the reverse of the data set's. Rows are
    // parted by CR LF, with no heading line and no break after the last.
    EXPECT_EQ(DataSetRowsText(ds, {QStringLiteral("PRD_NAME"), QStringLiteral("PRD_ID")}),
              QStringLiteral("Café\t7\r\nAçúcar & Cia\t9"));
    EXPECT_EQ(ds.RecNo(), 2);
    ClientDataSet closed;
    // A data set that was never opened gives an empty string instead of an error.
    EXPECT_EQ(DataSetRowsText(closed, {QStringLiteral("PRD_ID")}), QString());
}

TEST(DataSetExport, SpreadsheetHasTheLabelsThenOneRowPerRecord)
{
    ClientDataSet ds;
    fill(ds);
    const QString dir = TestEnv::newDir(QStringLiteral("xlsx"));
    const QString path = dir + QStringLiteral("/consulta.xlsx");
    QString error;
    ASSERT_TRUE(ExportDataSetToXlsx(ds, path, &error)) << error.toStdString();
    // Read back as the import reads a sheet: the labels, then the records in order.
    SheetReader sheet(path);
    QStringList cells;
    SheetRow row;
    while (sheet.next(row))
        for (const SheetCell& cell : row.cells)
            cells << cell.text;
    // Three rows of two cells, read in one run. PRD_ID has no label, so its field name serves as
    // the heading, and the integer 7 reads back as the text 7.
    EXPECT_EQ(cells, (QStringList{QStringLiteral("PRD_ID"), QStringLiteral("Descrição"), QStringLiteral("7"),
                                  QStringLiteral("Café"), QStringLiteral("9"), QStringLiteral("Açúcar & Cia")}));
    EXPECT_FALSE(ExportDataSetToXlsx(ds, dir + QStringLiteral("/no/such/dir/x.xlsx"), &error));
}

} // namespace
