/*
 * Exports a small order data set to a text file and compares the bytes written with the expected
 * lines. The fixture defines four columns and a target path, the tests add records through one
 * helper, and the file is read back raw so that line ends and separators are checked too.
 */
#include "core/system/DataSetCsv.h"

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Size and scale are the same for every column; only name, type, label and display format matter
// to these tests.
FieldDef field(const QString& name, FieldType type, const QString& label = QString(), const QString& format = QString())
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = 40;
    f.scale = 2;
    f.displayLabel = label;
    f.displayFormat = format;
    return f;
}

// The marker keeps a file that cannot be opened from passing for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DataSetCsvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PRD_DESCRIPTION has no label on purpose of the header check: its field name is expected
        // in the header instead.
        m_ds.CreateDataSet({field(QStringLiteral("ODS_ID"), FieldType::Integer, QStringLiteral("Pedido")),
                            field(QStringLiteral("PRD_DESCRIPTION"), FieldType::String),
                            field(QStringLiteral("IOS_VALUE"), FieldType::Money, QStringLiteral("ValorTotal"),
                                  QStringLiteral(",0.00")),
                            field(QStringLiteral("ODS_DATE"), FieldType::Date, QStringLiteral("Data"))});
        m_file = TestEnv::newDir(QStringLiteral("csv")) + QStringLiteral("/0000000012.TXT");
    }
    void add(int id, const QString& text, const char* value, const QDate& date)
    {
        m_ds.Append();
        m_ds.FieldByName(QStringLiteral("ODS_ID"))->setAsInteger(id);
        m_ds.FieldByName(QStringLiteral("PRD_DESCRIPTION"))->setAsString(text);
        // The text must be a number that Money::parse accepts, as the result is dereferenced
        // unchecked.
        m_ds.FieldByName(QStringLiteral("IOS_VALUE"))->setAsMoney(*Money::parse(QString::fromLatin1(value)));
        // An invalid date leaves the field unset, which the export is expected to show as an empty
        // column.
        if (date.isValid())
            m_ds.FieldByName(QStringLiteral("ODS_DATE"))->setAsDate(date);
        m_ds.Post();
    }

    ClientDataSet m_ds;
    QString m_file;
};

TEST_F(DataSetCsvTest, HeaderOfLabelsThenOneLinePerRecordEachFieldEndedBySemicolon)
{
    add(12, QStringLiteral("Pão; francês"), "1234.5", QDate(2024, 3, 7));
    add(12, QStringLiteral("Leite"), "4", QDate());
    // The export starts with the cursor on the last record, yet both records are expected, so it
    // may not begin at the current position.
    m_ds.Last();
    ASSERT_TRUE(DataSetToCsv(m_ds, m_file));
    // The format ",0.00" turns 1234.5 into "1.234,50". The semicolon inside "Pão; francês" is
    // written as it is, without quotes, and the missing date leaves ";;" at the end of its line.
    EXPECT_EQ(QString::fromUtf8(readFile(m_file)),
              QStringLiteral("Pedido;PRD_DESCRIPTION;ValorTotal;Data;\r\n"
                             "12;Pão; francês;1.234,50;07/03/2024;\r\n"
                             "12;Leite;4,00;;\r\n"));
    EXPECT_TRUE(m_ds.Eof());
}

TEST_F(DataSetCsvTest, WithoutRecordsOnlyTheHeaderReplacesTheFile)
{
    // Old content is put there first, so that an export that appended to the file would fail the
    // comparison.
    QFile old(m_file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("linhas antigas\r\nmais\r\n");
    old.close();
    ASSERT_TRUE(DataSetToCsv(m_ds, m_file));
    EXPECT_EQ(readFile(m_file), QByteArray("Pedido;PRD_DESCRIPTION;ValorTotal;Data;\r\n"));
}

TEST_F(DataSetCsvTest, UnwritableFileIsFalse)
{
    // The path runs through folders that were not created.
    EXPECT_FALSE(DataSetToCsv(m_ds, m_file + QStringLiteral("/sem/pasta.TXT")));
}

} // namespace
