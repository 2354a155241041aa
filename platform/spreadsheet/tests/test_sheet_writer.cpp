// The .xlsx writer and the copy of a dataset through it, read back with the import's
// reader: texts as written, rows in order, the columns fitted to their texts, the
// title among the properties, and a folder that refuses the file reported with no
// file left behind.
#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/DataSetSheet.h"
#include "platform/spreadsheet/SheetWriter.h"
#include "platform/spreadsheet/tests/SheetTestRead.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ReadOnlyFolder.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Reads one part of the .xlsx package as raw bytes, for what the import's reader does not give
// back. An archive that does not open and an entry that is not there both give an empty array, so
// the caller's own check is what fails.
QByteArray zipEntry(const QString& path, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        // zip_fread returns 0 at the end and a negative number on an error; both stop the loop,
        // and whatever was read by then is returned.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// The widths the sheet declares, by column from A.
QList<double> columnWidths(const QString& path)
{
    const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
    // Matches the attributes in the order min, max, width. If the writer put them in another order
    // nothing would match, and the test would fail on the number of widths.
    static const QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
    QList<double> widths;
    for (auto it = col.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        // Growing the list to the column's 1-based number makes the last item that column's width.
        // A column without a declared width stays 0 in between. This relies on the columns being
        // listed in ascending order, since a lower number would shrink the list.
        widths.resize(m.captured(1).toInt());
        widths.last() = m.captured(2).toDouble();
    }
    return widths;
}

// Keeps the texts in the order of the cells and drops their positions, which makes a row easy to
// compare with a QStringList.
QStringList texts(const SheetRow& row)
{
    QStringList out;
    for (const SheetCell& c : row.cells)
        out << c.text;
    return out;
}

// Rows and columns given to setText count from 0, while the rows read back are numbered from 1 as
// in the sheet: row 3 comes back as number 4. Row 2 gets nothing but an empty text, so it yields
// no row at all and three rows are read, not four.
TEST(SheetWriter, writesTheTextsRowByRowWithFittedColumnsAndItsTitle)
{
    const QString dir = TestEnv::newDir(QStringLiteral("sheet-writer"));
    const QString path = dir + QStringLiteral("/saida.xlsx");
    SheetWriter sheet(path);
    sheet.setTitle(QStringLiteral("Exportando dados para o Excel"));
    sheet.setText(0, 0, QStringLiteral("Código"));
    sheet.setText(0, 1, QStringLiteral("Descrição"));
    sheet.setText(1, 0, QStringLiteral("7"));
    sheet.setText(1, 1, QStringLiteral("CAFÉ D'OURO & CIA <500g> 100%"));
    sheet.setText(2, 1, QString()); // an empty text leaves the cell empty
    sheet.setText(3, 0, QStringLiteral("9"));
    // Row 3 has been started by now, so this text is dropped without making close fail. The check
    // on the second row below would otherwise find "late" in place of "7".
    sheet.setText(1, 0, QStringLiteral("late")); // a row already left
    EXPECT_FALSE(QFile::exists(path)) << "nothing under the name before it is complete";
    // This stops the test on failure, since all that follows reads the finished file.
    ASSERT_TRUE(sheet.close()) << sheet.error().toStdString();

    const std::vector<SheetRow> rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(texts(rows[0]), (QStringList{"Código", "Descrição"}));
    EXPECT_EQ(texts(rows[1]), (QStringList{"7", "CAFÉ D'OURO & CIA <500g> 100%"}));
    EXPECT_EQ(rows[2].number, 4) << "the empty row stays a gap";
    EXPECT_EQ(texts(rows[2]), QStringList{"9"});

    // The first column's longest text is "Código", 6 characters, and the second's is the 29
    // characters of the coffee description. The upper bound of 12 shows that each column is fitted
    // to its own texts and not to the widest of the sheet.
    const QList<double> widths = columnWidths(path);
    ASSERT_EQ(widths.size(), 2);
    EXPECT_GE(widths[0], 6) << "never too narrow to see";
    EXPECT_LT(widths[0], 12);
    EXPECT_GE(widths[1], 29) << "as wide as its longest text";
    EXPECT_TRUE(zipEntry(path, "docProps/core.xml").contains("Exportando dados para o Excel"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"saida.xlsx"}) << "no scratch file left";
}

// Two reasons for a refusal, each to be named in the message: a folder without write permission
// and a folder that does not exist. The message must open with the full path in the platform's own
// separators.
TEST(SheetWriter, aFolderThatRefusesTheFileSaysWhyAndLeavesNothing)
{
    struct Case {
        const char* name;
        bool readOnly;
        const char* sub;
        const char* reason;
    };
    const Case cases[] = {
        {"readOnlyFolder", true, "", "sem permissão de gravação na pasta"},
        {"missingFolder", false, "/nao/existe", "não existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = TestEnv::newDir(QStringLiteral("sheet-refused"));
        const QString path = dir + QString::fromLatin1(c.sub) + QStringLiteral("/saida.xlsx");
        // Held by pointer so that only the read-only case locks the folder, and so that the lock
        // can be ended before the test is over.
        std::unique_ptr<ReadOnlyFolder> locked;
        if (c.readOnly)
            locked = std::make_unique<ReadOnlyFolder>(dir);
        SheetWriter sheet(path);
        sheet.setText(0, 0, QStringLiteral("Código"));
        // The refusal is reported by close; setText gives no sign of it here.
        EXPECT_FALSE(sheet.close());
        EXPECT_TRUE(sheet.error().startsWith(QStringLiteral("Não foi possível gravar ") + QDir::toNativeSeparators(path)))
            << sheet.error().toStdString();
        EXPECT_TRUE(sheet.error().contains(QString::fromUtf8(c.reason))) << sheet.error().toStdString();
        // The lock goes before the folder is listed, and before the next case begins. For the
        // missing folder the listing covers the existing parent, which must be empty as well.
        locked.reset();
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    }
}

// A dataset of three fields, the last hidden, with a label on the second.
void fill(ClientDataSet& ds)
{
    FieldDef id{.name = QStringLiteral("PRD_ID"), .type = FieldType::Integer};
    FieldDef name{.name = QStringLiteral("PRD_DESCRIPTION"), .type = FieldType::String, .size = 40};
    name.displayLabel = QStringLiteral("Descrição");
    FieldDef price{.name = QStringLiteral("PRD_PRICESALE"), .type = FieldType::Money, .scale = 2};
    ds.CreateDataSet({id, name, price});
    // Hiding the price and giving it a display format set up two things the sheet must ignore: the
    // column is still written, and its values come out in plain form.
    ds.FieldByName(QStringLiteral("PRD_PRICESALE"))->setVisible(false);
    ds.FieldByName(QStringLiteral("PRD_PRICESALE"))->setDisplayFormat(QStringLiteral(",0.00"));
    const struct {
        int id;
        const char* name;
        const char* price;
    } rows[] = {{7, "café", "1234.5"}, {9, "Açúcar", "2"}, {3, "BISCOITO", nullptr}};
    for (const auto& r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("PRD_ID"))->setValue(r.id);
        ds.FieldByName(QStringLiteral("PRD_DESCRIPTION"))->setValue(QString::fromUtf8(r.name));
        // A null price leaves the field unset, which gives the test a row with an empty last cell.
        // The parsed result is dereferenced unchecked, so the prices in the table must be valid
        // numbers with a decimal point.
        if (r.price)
            ds.FieldByName(QStringLiteral("PRD_PRICESALE"))->setValue(QVariant::fromValue(*Money::parse(QString::fromLatin1(r.price))));
        ds.Post();
    }
}

// Writes the dataset under an index that ignores case, reads the file back, then writes it again
// with a filter that lets no record through.
TEST(DataSetSheet, everyFieldInOrderUnderItsLabelAndTheRowsInTheCurrentOrder)
{
    ClientDataSet ds;
    fill(ds);
    ds.AddIndex(QStringLiteral("DESCRICAO"), QStringLiteral("PRD_DESCRIPTION"), IndexOption::CaseInsensitive);
    ds.SetIndexName(QStringLiteral("DESCRICAO"));
    // Moves the cursor to a known record. Writing walks through all the rows, and afterwards the
    // dataset must stand on id 9 again.
    ds.Locate(QStringLiteral("PRD_ID"), 9);
    const QString path = TestEnv::newDir(QStringLiteral("dataset-sheet")) + QStringLiteral("/copia.xlsx");
    QString error;
    ASSERT_TRUE(WriteDataSetSheet(ds, path, QString(), &error)) << error.toStdString();
    const std::vector<SheetRow> rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(texts(rows[0]), (QStringList{"PRD_ID", "Descrição", "PRD_PRICESALE"})) << "hidden fields too";
    EXPECT_EQ(texts(rows[1]), (QStringList{"9", "Açúcar", "2"}));
    // The unset price leaves no text behind, so this row reads back with two items and not with an
    // empty third.
    EXPECT_EQ(texts(rows[2]), (QStringList{"3", "BISCOITO"}));
    EXPECT_EQ(texts(rows[3]), (QStringList{"7", "café", "1234,5"})) << "the plain text, not the display format";
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRD_ID"))->asInteger(), 9) << "the cursor stays";

    // No id is above 100, so no record stays visible. The same path is used again, so finding one
    // row also shows that the four of the first file were replaced.
    ds.SetFilter(QStringLiteral("PRD_ID > 100"));
    ds.SetFiltered(true);
    ASSERT_TRUE(WriteDataSetSheet(ds, path, QString(), &error));
    const std::vector<SheetRow> labelsOnly = ReadAllRows(path);
    ASSERT_EQ(labelsOnly.size(), 1u) << "no visible record: the labels alone";
}

} // namespace
