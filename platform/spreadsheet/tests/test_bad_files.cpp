// Files the import must refuse with a clear message instead of crashing or hanging:
// other kinds of file, damaged and truncated workbooks, workbooks saved with a
// password, and sheets past the reader's limits.
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/spreadsheet/tests/SheetFixtures.h"
#include "platform/spreadsheet/tests/SheetTestRead.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

namespace {

using Kind = SheetError::Kind;

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers
// check the fixture's error text first or use sizes that would expose it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers in the fixtures' manner, with an error text or an empty string, so that a case can
// return it directly. A short write counts as an error.
QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return QStringLiteral("cannot write ") + path;
    return {};
}

// The kind of error reading the whole sheet raises, if any.
std::optional<SheetError> readError(const QString& path, const SheetLimits& limits = {})
{
    // Reading goes on to the last row, so a defect late in the sheet is found too. An exception of
    // another type is not caught and fails the test instead of passing for a refusal.
    try {
        ReadAllRows(path, limits);
    } catch (const SheetError& e) {
        return e;
    }
    return std::nullopt;
}

// Wraps row XML in an otherwise sound package, so that the rows or the shared strings are the one
// thing wrong with the file.
QString sheetWith(const QString& path, const QByteArray& sheetData, const QByteArray& sharedStrings = {})
{
    XlsxShape shape;
    shape.sheetData = sheetData;
    shape.sharedStrings = sharedStrings;
    return WriteZipParts(path, XlsxParts(shape));
}

// Renames the compound file's "Workbook" stream to "EncryptedPackage", the stream
// in which a password-protected .xlsx travels.
QString encryptedPackageFrom(const QString& xls, const QString& path)
{
    QByteArray data = readFile(xls);
    // Compound files keep names in UTF-16LE with a closing zero: 8 letters make 16 bytes, plus 2,
    // gives 18. The length is passed explicitly because the text is full of zero bytes.
    const QByteArray workbook = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18);
    // Directory entries are 128 bytes long and the sectors begin after the 512-byte header, so
    // steps of 128 from 512 land on the start of each entry.
    for (qsizetype at = 512; at + 128 <= data.size(); at += 128) {
        if (data.mid(at, 18) != workbook)
            continue;
        // 16 letters take 34 bytes with the closing zero, which fits the entry's 64-byte name
        // field. Replacing 34 bytes with 34 keeps everything behind them in place.
        const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0\0\0", 34);
        data.replace(at, 34, name);
        // Offset 64 holds the name's length in bytes, as two bytes with the low one first. It was
        // 18, so the high byte is already zero and setting the low byte is enough.
        data[at + 64] = char(34);
        return writeFile(path, data);
    }
    return QStringLiteral("no Workbook entry in ") + xls;
}

// One row of the table: make creates the file at path, may use dir for helper files, and returns
// an error text or an empty string. Leaving limits out gives the reader's defaults.
struct BadFile
{
    const char* name;
    std::function<QString(const QString& dir, const QString& path)> make;
    Kind kind;
    SheetLimits limits = {};
};

// Runs a table of files through one loop: build the file, read it whole, then compare the kind of
// error raised. A wrong kind fails as surely as no error, since the kind decides what the user is
// told.
TEST(BadFiles, EachIsRefusedWithItsOwnKind)
{
    // A sound first row, so that cases which append a bad second one fail partway through the
    // sheet.
    const QByteArray rowOne = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>NOME</t></is></c></row>";
    // These sets start from the defaults and lower one bound each, so that a TooLarge points at
    // that bound. The last set fixes two, for the string case explained beside it.
    SheetLimits tenRows;
    tenRows.rows = 10;
    SheetLimits shortRuns;
    shortRuns.tokenBytes = 4096;
    SheetLimits smallSheet;
    smallSheet.sheetBytes = 64 * 1024;
    SheetLimits smallStrings;
    smallStrings.sharedStringBytes = 16 * 1024;
    SheetLimits smallStringPart;
    smallStringPart.sharedStringPartBytes = 16 * 1024;
    // The kept strings bounded at a megabyte, and a part within its own limit that
    // holds 30,000 of them.
    SheetLimits oneMegabyteOfStrings;
    oneMegabyteOfStrings.sharedStringBytes = 1 << 20;
    oneMegabyteOfStrings.sharedStringPartBytes = 1 << 20;
    QByteArray tinyStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // Each item is 17 bytes of XML, so the part comes to about 510,000 bytes, well under its limit
    // of 1,048,576. The text itself is just 30,000 characters. The refusal therefore depends on
    // the reader charging for each kept string, about 35 bytes or more, and not for its letters
    // alone.
    for (int i = 0; i < 30000; ++i)
        tinyStrings += "<si><t>a</t></si>";
    tinyStrings += "</sst>";

    // The first case writes nothing and reports success, which leaves the path missing. In the
    // format's own limits, row 1048577 is one past the last, and so is column XFE: 24 * 676 + 6 *
    // 26 + 5 = 16385, against 16384 columns.
    const BadFile cases[] = {
        {"missing file", [](const QString&, const QString&) { return QString(); }, Kind::NotFound},
        {"a folder", [](const QString&, const QString& p) { return QDir().mkpath(p) ? QString() : p; }, Kind::NotFound},
        {"empty file", [](const QString&, const QString& p) { return writeFile(p, {}); }, Kind::Corrupt},
        {"semicolon text", [](const QString&, const QString& p) { return writeFile(p, "CODIGO;NOME\n1;ANA\n"); },
         Kind::NotSpreadsheet},
        {"web page saved as .xls",
         [](const QString&, const QString& p) { return writeFile(p, "<html><table><tr><td>1</td></tr></table></html>"); },
         Kind::NotSpreadsheet},
        {"a zip of other files",
         [](const QString&, const QString& p) { return WriteZipParts(p, {{QStringLiteral("leia-me.txt"), "oi"}}); },
         Kind::NotSpreadsheet},
        {"a text document",
         [](const QString&, const QString& p) {
             // A valid package with the same officeDocument relationship type as a workbook, so
             // the type alone cannot tell the two apart; the part it leads to must.
             return WriteZipParts(
                 p, {{QStringLiteral("_rels/.rels"),
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                     {QStringLiteral("word/document.xml"), "<w:document xmlns:w=\"urn:w\"><w:body/></w:document>"}});
         },
         Kind::NotSpreadsheet},
        {"a binary workbook",
         [](const QString&, const QString& p) {
             // Again the workbook's relationship type, now leading to a binary part. The explicit
             // length of 4 keeps the zero bytes in the content.
             return WriteZipParts(
                 p, {{QStringLiteral("_rels/.rels"),
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"},
                     {QStringLiteral("xl/workbook.bin"), QByteArray("\x83\x01\x00\x00", 4)}});
         },
         Kind::NotSpreadsheet},
        {"truncated xlsx",
         [](const QString& dir, const QString& p) {
             const QString whole = dir + QStringLiteral("/whole.xlsx");
             const QString e = WriteProductSheet(whole, 2000);
             // A zip's central directory lies at its end, so the first half alone has lost the
             // list of entries.
             return e.isEmpty() ? writeFile(p, readFile(whole).left(readFile(whole).size() / 2)) : e;
         },
         Kind::Corrupt},
        {"a stored sheet whose price changed after it was zipped",
         [&](const QString&, const QString& p) {
             // Stored parts lie in the file as plain text, so the price can be replaced directly.
             // Both values have the same length, which keeps every offset right and the XML well
             // formed; the checksum is the one thing left to give the change away.
             XlsxShape shape;
             shape.sheetData = rowOne + "<row r=\"2\"><c r=\"A2\"><v>526.26</v></c></row>";
             const QString e = WriteZipParts(p, XlsxParts(shape), true);
             QByteArray data = readFile(p);
             return e.isEmpty() ? writeFile(p, data.replace("<v>526.26</v>", "<v>426.26</v>")) : e;
         },
         Kind::Corrupt},
        {"damaged compressed data",
         [](const QString& dir, const QString& p) {
             const QString whole = dir + QStringLiteral("/whole.xlsx");
             const QString e = WriteProductSheet(whole, 2000);
             QByteArray data = readFile(whole);
             // Overwrites 256 bytes with as many others, so the file keeps its size and the
             // directory at its end stays where it was.
             data.replace(data.size() / 3, 256, QByteArray(256, '\xA5'));
             return e.isEmpty() ? writeFile(p, data) : e;
         },
         Kind::Corrupt},
        {"broken sheet XML",
         [&](const QString&, const QString& p) { return sheetWith(p, rowOne + "<row r=\"2\"><c r=\"A2\"><v>1</v></row>"); },
         Kind::Corrupt},
        {"missing worksheet part",
         [&](const QString&, const QString& p) {
             SheetParts parts = XlsxParts({rowOne});
             // The workbook and its relationships still name the sheet, so the package looks
             // complete until the part itself is wanted.
             parts.removeIf([](const auto& part) { return part.first.startsWith(QStringLiteral("xl/worksheets/")); });
             return WriteZipParts(p, parts);
         },
         Kind::Corrupt},
        {"shared string that does not exist",
         [&](const QString&, const QString& p) {
             // Index 3 points into a table with one string, where 0 is the one valid index.
             return sheetWith(p, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>",
                              "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<si><t>um</t></si></sst>");
         },
         Kind::Corrupt},
        {"bad cell reference",
         [&](const QString&, const QString& p) { return sheetWith(p, "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"); },
         Kind::Corrupt},
        {"bad row number",
         [&](const QString&, const QString& p) { return sheetWith(p, "<row r=\"-4\"><c><v>1</v></c></row>"); },
         Kind::Corrupt},
        {"workbook of charts only",
         [](const QString&, const QString& p) {
             // Turns the sheet's relationship type from worksheet to chartsheet. The workbook
             // still lists a sheet, but none with rows, which is EmptySheet and not Corrupt.
             SheetParts parts = XlsxParts({});
             for (auto& part : parts) {
                 if (part.first == QStringLiteral("xl/_rels/workbook.xml.rels"))
                     part.second.replace("/worksheet\"", "/chartsheet\"");
             }
             return WriteZipParts(p, parts);
         },
         Kind::EmptySheet},
        {"xls saved with a password",
         [](const QString&, const QString& p) { return MakeXlsFixture(QStringLiteral("encrypted"), p); }, Kind::Encrypted},
        {"xlsx saved with a password",
         [](const QString& dir, const QString& p) {
             // Starts from a workbook without a password and renames its main stream, so the
             // answer has to come from the stream's name.
             const QString xls = dir + QStringLiteral("/plain.xls");
             const QString e = MakeXlsFixture(QStringLiteral("cells"), xls);
             return e.isEmpty() ? encryptedPackageFrom(xls, p) : e;
         },
         Kind::Encrypted},
        {"truncated xls",
         [](const QString& dir, const QString& p) {
             const QString xls = dir + QStringLiteral("/plain.xls");
             const QString e = MakeXlsFixture(QStringLiteral("cells"), xls);
             // The first 2048 bytes keep the compound file's header, so the file is still
             // recognisable as one and must be called Corrupt, not NotSpreadsheet.
             return e.isEmpty() ? writeFile(p, readFile(xls).left(2048)) : e;
         },
         Kind::Corrupt},
        {"past the last row the format allows",
         [&](const QString&, const QString& p) { return sheetWith(p, rowOne + "<row r=\"1048577\"><c><v>1</v></c></row>"); },
         Kind::TooLarge},
        {"past the last column the format allows",
         [&](const QString&, const QString& p) { return sheetWith(p, "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"); },
         Kind::TooLarge},
        {"more rows than the limit",
         [&](const QString&, const QString& p) { return WriteProductSheet(p, 20); }, Kind::TooLarge, tenRows},
        {"a cell text past the run limit",
         [&](const QString&, const QString& p) {
             // A single run of 200,000 characters against a limit of 4096. The cell has no r
             // attribute, so its column follows from its position.
             return sheetWith(p, rowOne + "<row r=\"2\"><c t=\"inlineStr\"><is><t>" + QByteArray(200000, 'x')
                                     + "</t></is></c></row>");
         },
         Kind::TooLarge, shortRuns},
        {"a sheet part past the size limit",
         [&](const QString&, const QString& p) { return WriteProductSheet(p, 2000); }, Kind::TooLarge, smallSheet},
        {"shared strings past the size limit",
         [&](const QString&, const QString& p) { return WriteProductSheet(p, 2000); }, Kind::TooLarge, smallStrings},
        {"a shared-string part past its size limit",
         [&](const QString&, const QString& p) { return WriteProductSheet(p, 2000); }, Kind::TooLarge, smallStringPart},
        {"a small shared-string part of many tiny strings",
         [&](const QString&, const QString& p) {
             return sheetWith(p, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", tinyStrings);
         },
         Kind::TooLarge, oneMegabyteOfStrings},
    };
    const QString dir = TestEnv::newDir(QStringLiteral("bad-files"));
    int n = 0;
    for (const BadFile& c : cases) {
        // A folder for each case keeps helper files such as whole.xlsx and plain.xls apart.
        const QString caseDir = dir + QStringLiteral("/") + QString::number(++n);
        QDir().mkpath(caseDir);
        // All cases use this name, .xls content included, so the kind must come from the bytes and
        // not from the extension. The message check below relies on the name too.
        const QString path = caseDir + QStringLiteral("/planilha.xlsx");
        // Stops the test when a fixture cannot be made, since a missing file would otherwise be
        // judged as if it were the bad one.
        ASSERT_EQ(c.make(caseDir, path), QString()) << c.name;
        const std::optional<SheetError> error = readError(path, c.limits);
        ASSERT_TRUE(error.has_value()) << c.name << " was read";
        EXPECT_EQ(error->kind(), c.kind) << c.name << ": " << error->what();
        EXPECT_TRUE(error->message().contains(QStringLiteral("\"planilha.xlsx\""))) << c.name << ": " << error->what();
    }
}

// The rows of a sheet and, for each, the columns that hold a value.
QList<QPair<int, QList<int>>> shapeOf(const std::vector<SheetRow>& rows)
{
    QList<QPair<int, QList<int>>> out;
    for (const SheetRow& row : rows) {
        // Keeps positions and leaves out the text: row 3 with values in A and C becomes (3, {0,
        // 2}). A changed value thus compares equal, while a lost cell or row does not.
        QList<int> columns;
        for (int c = 0; c < row.cells.size(); ++c) {
            if (!row.cells[c].isEmpty())
                columns << c;
        }
        out.append({row.number, columns});
    }
    return out;
}

// A damaged byte anywhere in an .xls either makes it refused as corrupt or leaves
// every row and cell in place (a changed value in a sound record is beyond any
// check); it never reads as a shorter sheet.
TEST(BadFiles, DamagedXlsCopiesAreRefusedOrReadWhole)
{
    const QString dir = TestEnv::newDir(QStringLiteral("xls-damage"));
    const QString original = dir + QStringLiteral("/ncm.xls");
    ASSERT_EQ(MakeXlsFixture(QStringLiteral("ncm"), original), QString());
    const QByteArray bytes = readFile(original);
    const auto whole = shapeOf(ReadAllRows(original));
    // Pins the undamaged read first; if the original itself came out short, equally short copies
    // would compare equal.
    ASSERT_EQ(whole.size(), 301);

    // The fixed seed gives the same copies on each run, so a reported position can be reproduced.
    // The raw generator output is used because the standard fixes it, unlike that of the
    // distributions.
    std::mt19937 random(20240315);
    const QString path = dir + QStringLiteral("/copia.xls");
    int refused = 0;
    QStringList readShort;
    for (int i = 0; i < 500; ++i) {
        QByteArray copy = bytes;
        // Mostly one byte; every fourth copy a burst of up to eight.
        const qsizetype at = qsizetype(random() % quint32(copy.size()));
        const int span = i % 4 == 3 ? 1 + int(random() % 8) : 1;
        // The mask runs from 1 to 255 and is never 0, so each byte touched really changes. A burst
        // that reaches the end of the file is cut there.
        for (qsizetype k = at; k < std::min(copy.size(), at + span); ++k)
            copy[k] = char(copy[k] ^ char(1 + random() % 255));
        ASSERT_EQ(writeFile(path, copy), QString());
        try {
            // Notes offset and length, as in 5120+3 for three bytes from offset 5120. The list is
            // compared with an empty one at the end, so a failure prints every such place.
            if (shapeOf(ReadAllRows(path)) != whole)
                readShort << QStringLiteral("%1+%2").arg(at).arg(span);
        } catch (const SheetError& e) {
            ++refused;
            // NotSpreadsheet is allowed as well, because the damage can hit the leading bytes that
            // mark the file as a compound file.
            EXPECT_TRUE(e.kind() == Kind::Corrupt || e.kind() == Kind::NotSpreadsheet) << at << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"copia.xls\""))) << e.what();
        }
    }
    EXPECT_EQ(readShort, QStringList());
    // More than half of the 500 copies must be refused, so a reader that ignores damage cannot
    // pass.
    EXPECT_GT(refused, 250);
}

// One flipped bit in the compressed worksheet either makes the file refused as
// corrupt before its first row or changes nothing that is read.
TEST(BadFiles, FlippedBitsOfACompressedSheetAreRefusedOrChangeNothing)
{
    const QString dir = TestEnv::newDir(QStringLiteral("xlsx-flips"));
    const QString original = dir + QStringLiteral("/produtos.xlsx");
    ASSERT_EQ(WriteProductSheet(original, 300), QString());
    const std::vector<SheetRow> whole = ReadAllRows(original);
    // The title row and 300 products.
    ASSERT_EQ(whole.size(), 301u);
    const QByteArray bytes = readFile(original);

    // Where the worksheet's compressed bytes lie: after its local header.
    const qsizetype header = bytes.indexOf("xl/worksheets/sheet1.xml") - 30;
    // A local header has 30 fixed bytes with the name right behind them. A name that is not found
    // gives -1 - 30 = -31 and stops the test here.
    ASSERT_GT(header, 0);
    ASSERT_TRUE(bytes.mid(header, 4) == "PK\x03\x04");
    // Zip numbers are little-endian. Without the quint8 cast a byte from 0x80 up would turn
    // negative where char is signed and spoil the sum.
    auto u16at = [&](qsizetype at) { return int(quint8(bytes[at])) | (int(quint8(bytes[at + 1])) << 8); };
    // Offsets 26 and 28 hold the lengths of the name and of the extra field. With this 24-byte
    // name and no extra field, the data starts at header + 54.
    const qsizetype data = header + 30 + u16at(header + 26) + u16at(header + 28);
    qsizetype end = bytes.size();
    // The header's size field may be 0 when a data descriptor follows the data, so the end is
    // taken from the nearest signature: a descriptor, the next local header or the central
    // directory. A signature that is absent gives -1 and is passed over.
    for (const char* signature : {"PK\x07\x08", "PK\x03\x04", "PK\x01\x02"}) {
        const qsizetype next = bytes.indexOf(signature, data);
        if (next > data)
            end = std::min(end, next);
    }
    // Guards against a range cut short by signature bytes that happen to occur inside the
    // compressed data.
    ASSERT_GT(end - data, 1000);

    std::mt19937 random(20240316);
    const QString path = dir + QStringLiteral("/copia.xlsx");
    int refused = 0;
    QStringList changed;
    for (int i = 0; i < 150; ++i) {
        QByteArray copy = bytes;
        const qsizetype at = data + qsizetype(random() % quint32(end - data));
        // The shift is 0 to 7, so exactly one bit changes.
        copy[at] = char(copy[at] ^ char(1 << (random() % 8)));
        ASSERT_EQ(writeFile(path, copy), QString());
        try {
            const std::vector<SheetRow> rows = ReadAllRows(path);
            // Unlike the .xls test this compares the text as well, since a zip part carries a
            // checksum that covers its values. The loops stop at the first difference.
            bool same = rows.size() == whole.size();
            for (size_t r = 0; same && r < rows.size(); ++r) {
                same = rows[r].number == whole[r].number && rows[r].cells.size() == whole[r].cells.size();
                for (qsizetype c = 0; same && c < rows[r].cells.size(); ++c)
                    same = rows[r].cells[c].text == whole[r].cells[c].text;
            }
            if (!same)
                changed << QString::number(at);
        } catch (const SheetError& e) {
            ++refused;
            // TooLarge is allowed because a damaged stream can inflate to more bytes than the part
            // may have.
            EXPECT_TRUE(e.kind() == Kind::Corrupt || e.kind() == Kind::TooLarge) << at << ": " << e.what();
        }
    }
    EXPECT_EQ(changed, QStringList());
    EXPECT_GT(refused, 100);
}

// Compares whole messages, accents included, so a change of wording has to be made here too. The
// file is named without its folder.
TEST(BadFiles, MessagesSayWhatToDo)
{
    const QString dir = TestEnv::newDir(QStringLiteral("bad-messages"));
    const QString xls = dir + QStringLiteral("/Clientes.xls");
    ASSERT_EQ(MakeXlsFixture(QStringLiteral("encrypted"), xls), QString());
    EXPECT_EQ(readError(xls)->message(),
              QStringLiteral("A planilha \"Clientes.xls\" está protegida por senha. Salve-a sem senha e tente novamente."));
    // The .xls name does not help: the content is plain text, so the file is refused as no
    // spreadsheet.
    const QString text = dir + QStringLiteral("/pedido.xls");
    ASSERT_EQ(writeFile(text, "1;2;3\n"), QString());
    EXPECT_EQ(readError(text)->message(),
              QStringLiteral("O arquivo \"pedido.xls\" não é uma planilha do Excel (.xls ou .xlsx)."));
}

} // namespace
