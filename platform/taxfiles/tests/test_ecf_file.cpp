// The fiscal printer's file as the viewer reads it, on lines built from the record
// tables of the fiscal printers' file layout.
#include "platform/taxfiles/EcfFile.h"
#include "platform/taxfiles/TaxText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace ecf;

namespace {

// A record from (value, size, N or X) fields, as the layout's tables give them.
struct F {
    QByteArray value;
    int size;
    char fmt;
};
// Both calls pass true for truncation, so a field takes exactly its size and a value that is too
// long loses its end. {"1", 6, 'N'} gives "000001"; an X value is filled with blanks on the right.
// Sizes count bytes, which is why accented letters in the values below are written as single
// Latin-1 bytes.
QByteArray Record(const QList<F>& fields)
{
    QByteArray line;
    for (const F& f : fields)
        line += f.fmt == 'N' ? f.value.rightJustified(f.size, '0', true) : f.value.leftJustified(f.size, ' ', true);
    return line;
}

// The 44 bytes that the record builders below share: 3 for the type, 20 for the serial number, 1
// left blank and 20 for the model. A record's own fields start at byte 45.
QList<F> Prefix(const char* type) { return {{type, 3, 'X'}, {"BE0912SC56000012345", 20, 'X'}, {"", 1, 'X'}, {"MP-2100 TH FI", 20, 'X'}}; }

QByteArray E02(const QByteArray& name)
{
    // The blanks around the address are deliberate: the reader is expected to give it back without
    // them.
    return Record(Prefix("E02") + QList<F>{{"12345678000195", 14, 'N'}, {"123456789110", 14, 'X'}, {name, 40, 'X'},
                                           {"  Rua das Flores, 120 - Centro ", 120, 'X'}, {"20240105", 8, 'X'},
                                           {"093000", 6, 'X'}, {"1", 6, 'N'}, {"123456789", 18, 'N'}, {"1", 2, 'N'}});
}

QByteArray E12(int crz, int coo, int cro)
{
    return Record(Prefix("E12") + QList<F>{{"1", 2, 'N'}, {QByteArray::number(crz), 6, 'N'},
                                           {QByteArray::number(coo), 6, 'N'}, {QByteArray::number(cro), 6, 'N'},
                                           {"20261102", 8, 'X'}, {"20261103", 8, 'X'}, {"001512", 6, 'X'},
                                           {"152390", 14, 'N'}, {"N", 1, 'X'}});
}

QByteArray E14()
{
    // Here 321 (CCF) comes before 4567 (COO), while E15 has the two the other way round, so a
    // reader that used one order for both types would swap them.
    return Record(Prefix("E14") + QList<F>{{"1", 2, 'N'}, {"321", 6, 'N'}, {"4567", 6, 'N'}, {"20261102", 8, 'X'},
                                           {"1000", 14, 'N'}, {"50", 13, 'N'}, {"V", 1, 'X'}, {"0", 13, 'N'},
                                           {"V", 1, 'X'}, {"950", 14, 'N'}, {"N", 1, 'X'}, {"0", 13, 'N'},
                                           {"D", 1, 'X'}, {"Jos\xe9 da Concei\xe7\xe3o", 40, 'X'},
                                           {"12345678909", 14, 'N'}});
}

QByteArray E15()
{
    return Record(Prefix("E15") + QList<F>{{"1", 2, 'N'}, {"4567", 6, 'N'}, {"321", 6, 'N'}, {"2", 3, 'N'},
                                           {"7891234", 14, 'X'}, {"Caderno universit\xe1rio", 100, 'X'},
                                           {"1500", 7, 'N'}, {"UN", 3, 'X'}, {"299", 8, 'N'}, {"0", 8, 'N'},
                                           {"0", 8, 'N'}, {"449", 14, 'N'}, {"01T1800", 7, 'X'}, {"N", 1, 'X'},
                                           {"0", 7, 'N'}, {"0", 13, 'N'}, {"0", 13, 'N'}, {"A", 1, 'X'},
                                           {"3", 1, 'N'}, {"2", 1, 'N'}});
}

// Looks a value up by column name. The values of a row run parallel to ViewFields(type), so the
// index found there also serves for the row. A row that is too short yields an empty text, while
// an unknown name fails the test.
QString Column(const QString& type, const QStringList& values, const char* name)
{
    const QList<ViewField>& fields = ViewFields(type);
    for (int i = 0; i < fields.size(); ++i)
        if (qstrcmp(fields[i].name, name) == 0)
            return values.value(i);
    ADD_FAILURE() << "no column " << name;
    return {};
}

QString WriteFile(const QTemporaryDir& dir, const QByteArray& content)
{
    // `f` is closed when it goes out of scope, so the bytes are on file before the caller opens
    // the path. The directory belongs to the caller and must outlive the reading.
    const QString path = dir.filePath("MF000001_20261130_101500.TXT");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

} // namespace

TEST(EcfFile, RecordsBuiltFromTheLayoutHaveTheirLengths)
{
    // The sizes are the sums of the field widths, written out by hand to catch a slip in the
    // builders: E12 is the 44 bytes of the prefix plus 57 of its own, which makes 101.
    EXPECT_EQ(E02("x").size(), 272);
    EXPECT_EQ(E12(1, 2, 3).size(), 101);
    EXPECT_EQ(E14().size(), 191);
    EXPECT_EQ(E15().size(), 267);
    // Every column takes what the layout puts at its position.
    for (const QString& type : ViewedTypes()) {
        for (const ViewField& f : ViewFields(type)) {
            EXPECT_GE(f.width, f.characters) << f.name;
            EXPECT_GE(f.position, 1);
        }
    }
}

TEST(EcfFile, ShowsTheFourRecordTypesAndSkipsTheRest)
{
    QTemporaryDir dir;
    // Besides the four viewed types, the content has lines that must be passed over: E01, E13,
    // E21, EAD and a lower-case "e12". There are two E02 lines, to show which one is kept, and a
    // second E12 that breaks off inside its serial number.
    const QByteArray content = Record(Prefix("E01")) + "\r\n" + E02("PRIMEIRO") + "\r\n" + E02("  Papelaria S\xe3o Jo\xe3o  ")
        + "\r\n" + E12(15, 4570, 2) + "\r\n" + "E13BE0912SC56000012345 MP-2100 TH FI        01000015" + "\r\n" + E14()
        + "\r\n" + E15() + "\r\n" + "E21BE0912" + "\r\n" + "e12 lower case is no record\r\n"
        + "E12BE0912SC5600001234" + "\r\n" + "EAD" + QByteArray(256, 'F') + "\r\n";
    const EcfContent read = ReadEcfFile(WriteFile(dir, content));

    // The fatal ASSERT guards the dereferences below; the size checks further down do the same for
    // the indexed rows.
    ASSERT_TRUE(read.e02.has_value());
    EXPECT_EQ(Column("E02", *read.e02, "CONTRIBUINTE"), QString::fromUtf8("Papelaria São João")); // the last E02
    EXPECT_EQ(Column("E02", *read.e02, "ENDERECO"), "Rua das Flores, 120 - Centro");
    EXPECT_EQ(Column("E02", *read.e02, "GT"), "000000000123456789");
    EXPECT_EQ(Column("E02", *read.e02, "NRECF"), "01");
    // The one-byte field holds just a blank and comes back as one, unlike the address above, which
    // loses its outer blanks.
    EXPECT_EQ(Column("E02", *read.e02, "MFADICIONAL"), " ");

    ASSERT_EQ(read.e12.size(), 2);
    EXPECT_EQ(Column("E12", read.e12[0], "CRZ"), "000015");
    EXPECT_EQ(Column("E12", read.e12[0], "COO"), "004570");
    EXPECT_EQ(Column("E12", read.e12[0], "CRO"), "000002");
    EXPECT_EQ(Column("E12", read.e12[0], "DATAMOVMETO"), "20261102");
    EXPECT_EQ(Column("E12", read.e12[0], "HREMISSAO"), "001512");
    EXPECT_EQ(Column("E12", read.e12[0], "VLRVENDABRTA"), "00000000152390");
    EXPECT_EQ(Column("E12", read.e12[0], "INCIDDSCTO"), "N");
    // A short line: the field it ends in keeps what is there, later ones stay empty.
    EXPECT_EQ(Column("E12", read.e12[1], "NRFABRIC"), "BE0912SC5600001234");
    // The broken line has 21 bytes, 3 of type and 18 of serial number, while the model only starts
    // at byte 25, so nothing is left for it or for the columns after it.
    EXPECT_EQ(Column("E12", read.e12[1], "MODELOOECF"), "");
    EXPECT_EQ(Column("E12", read.e12[1], "INCIDDSCTO"), "");

    ASSERT_EQ(read.e14.size(), 1);
    EXPECT_EQ(Column("E14", read.e14[0], "CCF"), "000321");
    EXPECT_EQ(Column("E14", read.e14[0], "COO"), "004567");
    EXPECT_EQ(Column("E14", read.e14[0], "VLRTOTLIQDO"), "00000000000950");
    // Trimmed here, so the check holds whether or not the reader keeps the padding of the 40-byte
    // name.
    EXPECT_EQ(Column("E14", read.e14[0], "NOMECLIENTE").trimmed(), QString::fromUtf8("José da Conceição"));
    // An 11-digit number in a 14-digit field keeps the zeros put in front of it.
    EXPECT_EQ(Column("E14", read.e14[0], "CNPJ"), "00012345678909");

    ASSERT_EQ(read.e15.size(), 1);
    EXPECT_EQ(Column("E15", read.e15[0], "COO"), "004567");
    EXPECT_EQ(Column("E15", read.e15[0], "CCF"), "000321");
    EXPECT_EQ(Column("E15", read.e15[0], "NROITEM"), "002");
    EXPECT_EQ(Column("E15", read.e15[0], "QTDEPROD"), "0001500");
    EXPECT_EQ(Column("E15", read.e15[0], "TOTPARCIAL"), "01T1800");
    EXPECT_EQ(Column("E15", read.e15[0], "CASASDECVLR"), "2");
    const QStringList columns = [] {
        QStringList names;
        for (const ViewField& f : ViewFields("E15"))
            names << f.name;
        return names;
    }();
    // The viewer shows CCF before COO although the E15 line holds COO first, so the column order
    // is not the order of positions.
    EXPECT_LT(columns.indexOf("CCF"), columns.indexOf("COO"));
}

TEST(EcfFile, AnUnreadableFileIsNamed)
{
    QTemporaryDir dir;
    // Two ways to fail: a file that does not exist, and a path that exists but is a directory and
    // cannot be opened for reading as a file.
    for (const QString& path : {dir.filePath("nao-existe.txt"), dir.path()}) {
        try {
            ReadEcfFile(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const TaxFileError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
}
