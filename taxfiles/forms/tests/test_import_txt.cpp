// The fiscal-printer file window: the four grids filled from a file, the E02 replaced
// by a later one, the rows of a second file added, the open dialog and an unreadable
// file.
#include "taxfiles/forms/TFrmImportTxt.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/ui/DBGrid.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Pads with blanks on the right and, through the last argument, cuts text longer than size, so a
// field takes exactly size bytes and those after it keep their offsets: "MP-2100 TH FI" at 20 gets
// seven blanks.
QByteArray Fixed(const QByteArray& text, int size) { return text.leftJustified(size, ' ', true); }

// Lines laid out by the record tables of the fiscal printers' file.
QByteArray E02(const QByteArray& name)
{
    // The fields before the name take 3 + 20 + 1 + 20 + 14 + 14 = 72 bytes, so the name fills
    // bytes 72 to 111, counted from 0. CONTRIBUINTE is read back from it.
    return "E02" + Fixed("BE0912SC56000012345", 20) + " " + Fixed("MP-2100 TH FI", 20) + "12345678000195"
        + Fixed("123456789110", 14) + Fixed(name, 40) + Fixed("Rua das Flores, 120", 120) + "20240105" + "093000"
        + "000001" + QByteArray(18, '0') + "01";
}

QByteArray E12(const QByteArray& crz)
{
    // crz is inserted as it comes, without Fixed, so callers must pass exactly six digits. A
    // shorter one would shift the COO "004570", the CRO "000002" and the dates behind it.
    return "E12" + Fixed("BE0912SC56000012345", 20) + " " + Fixed("MP-2100 TH FI", 20) + "01" + crz + "004570"
        + "000002" + "20261102" + "20261103" + "001512" + "00000000152390" + "N";
}

// The tail splits into "01", the CCF "000321" and "004567". The line stops there, at 58 bytes,
// which leaves the customer's name with nothing to read.
QByteArray E14() { return "E14" + Fixed("BE0912SC56000012345", 20) + " " + Fixed("MP-2100 TH FI", 20) + "01000321004567"; }
QByteArray E15() { return "E15" + Fixed("BE0912SC56000012345", 20) + " " + Fixed("MP-2100 TH FI", 20) + "01004567000321002"; }

class ImportTxt : public ::testing::Test
{
protected:
    QString file(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QString value(const char* type, const char* field)
    {
        ClientDataSet* set = form->dataSet(QString::fromLatin1(type));
        return set ? set->FieldByName(QString::fromLatin1(field))->asString() : QStringLiteral("<none>");
    }
    // -1 means that no set was made for the type, which 0 rows would not tell.
    int rows(const char* type)
    {
        ClientDataSet* set = form->dataSet(QString::fromLatin1(type));
        return set ? set->RecordCount() : -1;
    }

    QTemporaryDir dir;
    TFrmImportTxt* form = new TFrmImportTxt;
    FormDriver driver{form};
};

} // namespace

TEST_F(ImportTxt, FillsTheGridsAndAddsASecondFile)
{
    // Two E02 lines go in and one row must come out, the later "SEGUNDO". The E01, E13 and E21
    // lines stand between the others to show that they disturb nothing.
    const QString first = file("primeiro.txt", "E01" + QByteArray(163, ' ') + "\r\n" + E02("PRIMEIRO") + "\r\n"
                                                   + E02("SEGUNDO") + "\r\n" + E12("000015") + "\r\n"
                                                   + "E13BE0912\r\n" + E14() + "\r\n" + E15() + "\r\nE21BE0912\r\n");
    EXPECT_EQ(rows("E02"), -1); // made at the first line of its type
    form->chooseFile = [&] { return first; };
    ASSERT_TRUE(driver.press("SpeedButton1"));
    EXPECT_EQ(driver.text("edtFilePath"), first);
    EXPECT_TRUE(driver.boxes().texts().isEmpty());
    EXPECT_EQ(rows("E02"), 1);
    EXPECT_EQ(value("E02", "CONTRIBUINTE"), "SEGUNDO");
    EXPECT_EQ(rows("E12"), 1);
    EXPECT_EQ(value("E12", "CRZ"), "000015");
    EXPECT_EQ(value("E12", "COO"), "004570");
    EXPECT_EQ(value("E12", "CRO"), "000002");
    EXPECT_EQ(rows("E14"), 1);
    EXPECT_EQ(value("E14", "CCF"), "000321");
    EXPECT_EQ(value("E14", "NOMECLIENTE"), ""); // past the end of a short line
    EXPECT_EQ(rows("E15"), 1);
    EXPECT_EQ(value("E15", "NROITEM"), "002");
    EXPECT_EQ(form->DBGrid4->objectName(), "DBGrid4");

    // Lines end in a bare "\n" here and in "\r\n" in the first file, so both endings are covered.
    // With no E14 line in it, that grid must keep its one row while E12 grows from 1 to 2.
    const QString second = file("segundo.txt", E02("TERCEIRO") + "\n" + E12("000016") + "\n");
    form->chooseFile = [&] { return second; };
    ASSERT_TRUE(driver.press("SpeedButton1"));
    EXPECT_EQ(rows("E02"), 1);
    EXPECT_EQ(value("E02", "CONTRIBUINTE"), "TERCEIRO");
    EXPECT_EQ(rows("E12"), 2);
    EXPECT_EQ(rows("E14"), 1);

    form->chooseFile = [] { return QString(); }; // the dialog cancelled
    ASSERT_TRUE(driver.press("SpeedButton1"));
    EXPECT_EQ(driver.text("edtFilePath"), second);
    EXPECT_EQ(rows("E12"), 2);
}

TEST_F(ImportTxt, AnUnreadableFileIsNamedAndLoadsNothing)
{
    // The path is never created, so opening it fails, and the single box must carry the whole
    // path.
    const QString missing = dir.filePath("sumiu.txt");
    form->chooseFile = [&] { return missing; };
    ASSERT_TRUE(driver.press("SpeedButton1"));
    ASSERT_EQ(driver.boxes().texts().size(), 1);
    EXPECT_TRUE(driver.boxes().texts().first().contains(missing)) << driver.boxes().texts().first().toStdString();
    EXPECT_EQ(rows("E02"), -1);
}
