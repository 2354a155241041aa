// The spreadsheet import on a shop database: each layout's cells land in their
// columns through the registrations (both workbook formats), rows that fail the
// registration's checks are reported and leave nothing behind, the clear runs in
// one transaction that a failed delete undoes entirely, and bad files end in a
// message without touching the tables.
#include "registrations/tests/ImportFixture.h"

#include "core/base/DayLog.h"
#include "platform/base/Money.h"
#include "platform/spreadsheet/tests/SheetFixtures.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace {

using V = QVariant;

// Decodes as UTF-8 because the literals carry Portuguese accents; a Latin-1 conversion would turn
// "Café" into other characters and the accent-stripping checks would compare the wrong text.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// Wraps the amount as a Money variant because the assertions compare whole QVariants, so a plain
// double on the expected side would not have the same type. The parse result is dereferenced
// unchecked: pass only text that Money::parse accepts, with a point as decimal separator.
V money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

// Supplier and reference default to null variants, which leaves those cells empty; such a row asks
// for no supplier reference and so counts only under "Produtos".
QVariantList productRow(const V& fiscalCode, const QString& description, const QString& packaging, const V& ncm, const V& ean,
                        const V& price, const V& supplier = {}, const V& reference = {})
{
    return ImportFixture::ProductSheetRow(fiscalCode, description, packaging, ncm, ean, price, supplier, reference);
}

QVariantList titles(ImportLayout layout)
{
    return ImportFixture::TemplateRow(layout);
}

// Runs each TEST_P below once for .xlsx and once for .xls, so the expected values have to hold for
// both readers, including how they hand over numeric cells.
class ImportFormats : public ImportFixture, public ::testing::WithParamInterface<ImportSheetFormat>
{
};

INSTANTIATE_TEST_SUITE_P(Formats, ImportFormats, ::testing::Values(ImportSheetFormat::Xlsx, ImportSheetFormat::Xls),
                         [](const auto& info) { return info.param == ImportSheetFormat::Xlsx ? "xlsx" : "xls"; });

TEST_P(ImportFormats, ProductRowsAreWrittenThroughTheProductRegistration)
{
    // The titles are sheet row 1, so the entry at index n of this table is row n + 1 in the
    // report: "Sabão" is row 6, "Ncm ruim" row 8 and "Outro cafe" row 9. Inserting a row in the
    // middle shifts the failure rows asserted below. Codes and prices are mixed on purpose as
    // numbers and as text, since a sheet can deliver either.
    const SheetTable rows{
        titles(ImportLayout::Products),
        productRow(t("500"), t("Café Pilão 500g"), t("KG"), 1012100, 7894900011517.0, t("4,99"), 10, t("cf 500")),
        productRow(0, t("Água com gás"), t("UN"), t("22011000"), {}, 12.5),
        productRow(t("1"), QString(), t("UN"), t("22011000"), {}, 1), // no description: passed over
        productRow({}, t("X'); DELETE FROM PRODUCT; --"), t("CX"), t("22011000"), {}, 2),
        productRow({}, t("Sabão"), t("kg"), t("34011190"), {}, 3),            // no such packaging
        productRow({}, t("Agua mineral"), t("UN"), t("22011000"), 7891000000014.0, 2, 10, t("AG-1")), // product 1
        productRow({}, t("Ncm ruim"), t("UN"), t("2201"), {}, 3),
        productRow({}, t("Outro cafe"), t("UN"), t("22011000"), {}, 3, 10, t("CF500")), // product 1's reference
    };
    const QString path = sheet(QStringLiteral("produtos"), rows, GetParam());
    // Taken before the run so that the check on new products does not depend on how many the
    // fixture seeds.
    const int before = count(QStringLiteral("PRODUCT"));

    const ImportReport r = run(ImportLayout::Products, path);

    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // The eight data rows split into four new products, one already registered, two failed and one
    // passed over: 4 + 1 + 2 + 1 = 8. The title row is not counted.
    EXPECT_EQ(r.rowsRead, 8);
    EXPECT_EQ(r.skipped, 1);
    const ImportTableCount& products = counted(r, t("Produtos"));
    EXPECT_EQ(products.imported, 4);
    EXPECT_EQ(products.existing, 1);
    EXPECT_EQ(products.failed, 2);
    const ImportTableCount& references = counted(r, t("Referências de fornecedor"));
    // Only three rows carry a supplier and a reference: "cf 500" and "AG-1" are added, and the
    // second CF500 clashes. References are counted apart from products, so "Outro cafe" is an
    // imported product and a failed reference at once.
    EXPECT_EQ(references.imported, 2);
    EXPECT_EQ(references.failed, 1);
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), before + 4);
    // Two product failures plus one reference failure. This must be an ASSERT, because the at()
    // calls that follow need three entries.
    ASSERT_EQ(r.failures.size(), 3);
    EXPECT_EQ(r.failures.at(0).row, 6);
    EXPECT_EQ(r.failures.at(1).row, 8);
    EXPECT_TRUE(r.failures.at(1).reason.contains(t("NCM"))) << r.failures.at(1).reason.toStdString();
    EXPECT_EQ(r.failures.at(2).row, 9);
    EXPECT_EQ(r.failures.at(2).table, t("Referências de fornecedor"));
    EXPECT_FALSE(r.allImported());
    // The plain success text is reserved for a run without failures; here the summary has to show
    // the counts per table instead.
    EXPECT_NE(r.Summary(), t("Arquivo Importado com Sucesso!"));
    EXPECT_TRUE(r.Summary().contains(t("Produtos: 4 importado(s), 2 com falha, 1 já cadastrado(s)"))) << r.Summary().toStdString();

    const DbResult cafe = db.query(QStringLiteral("SELECT * FROM PRODUCT WHERE PRD_CODFISCAL = '500'"));
    ASSERT_EQ(cafe.rowCount(), 1);
    // Descriptions are stored in capitals with their accents removed, which is why the queries in
    // these tests look for 'AGUA COM GAS' and not for the sheet's own spelling.
    EXPECT_EQ(cafe.value(0, "PRD_DESCRIPTION").toString(), t("CAFE PILAO 500G"));
    EXPECT_EQ(cafe.value(0, "PRD_EMBBUY").toString(), t("KLG"));
    EXPECT_EQ(cafe.value(0, "PRD_EMBSALE").toString(), t("KLG"));
    // The cell held the number 1012100, which has lost its leading zero. The import pads it back
    // to eight digits, giving 01012100.
    EXPECT_EQ(cafe.value(0, "PRD_NCM").toString(), t("01012100"));
    // The bar code reaches the import as a floating-point number; it has to be written as its
    // thirteen digits, without an exponent or a decimal part.
    EXPECT_EQ(cafe.value(0, "PRD_BARCODE").toString(), t("7894900011517"));
    // productRow has no argument for the discount, margin, markup, brand, note or origin checked
    // here, so these expectations follow the cells that ImportFixture::ProductSheetRow fills in,
    // not the table above.
    EXPECT_EQ(cafe.value(0, "PRD_TYPEDISCOUNT").toString(), t("P"));
    EXPECT_EQ(cafe.value(0, "PRD_VALUEDISCOUNT"), money("1.5"));
    EXPECT_EQ(cafe.value(0, "PRD_MRGLUCRO"), money("40"));
    EXPECT_EQ(cafe.value(0, "PRD_MARKUP"), money("30"));
    // The sheet gave the text "4,99": a decimal comma in a text cell is read as a decimal point.
    // The next product gives 12.5 as a real number, so both routes are covered.
    EXPECT_EQ(cafe.value(0, "PRD_PRICESALE"), money("4.99"));
    EXPECT_EQ(cafe.value(0, "PRD_MARK").toString(), t("PILAO"));
    EXPECT_EQ(cafe.value(0, "PRD_NOTE").toString(), t("Torrado"));
    EXPECT_EQ(cafe.value(0, "PRD_ORIGEM").toString(), t("NC"));
    const int cafeId = cafe.value(0, "PRD_ID").toInt();
    // The reference is normalised before it is stored: "cf 500" loses its space and becomes CF500.
    // That is what makes the later "CF500" row clash with it. The hyphen in "AG-1" is kept.
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_ID FROM PRODUCTXSUPPLIER WHERE SUP_ID = 10 AND PDS_IDSUP = 'CF500'")).toInt(), cafeId);

    const DbResult water = db.query(QStringLiteral("SELECT * FROM PRODUCT WHERE PRD_DESCRIPTION = 'AGUA COM GAS'"));
    ASSERT_EQ(water.rowCount(), 1);
    // A fiscal code of 0 in the sheet counts as no code: the product gets a code of its own,
    // neither blank nor "0". The test leaves the value open and checks only those two conditions.
    EXPECT_FALSE(water.value(0, "PRD_CODFISCAL").toString().trimmed().isEmpty());
    EXPECT_NE(water.value(0, "PRD_CODFISCAL").toString(), t("0"));
    EXPECT_EQ(water.value(0, "PRD_TYPEDISCOUNT").toString(), t("P"));
    EXPECT_EQ(water.value(0, "PRD_PRICESALE"), money("12.5"));
    EXPECT_EQ(water.value(0, "PRD_EMBSALE").toString(), t("UND"));

    // Cell text never becomes statement text.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_DESCRIPTION = 'X''); DELETE FROM PRODUCT; --'")), 1);
    // The bar code found an existing product: only its reference was added.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_BARCODE = '7891000000014'")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_ID FROM PRODUCTXSUPPLIER WHERE SUP_ID = 10 AND PDS_IDSUP = 'AG-1'")).toInt(), 1);
    // The clashing reference stayed with the product that held it.
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("PDS_IDSUP = 'CF500'")), 1);
    // A product is kept even when its supplier reference is refused, so one sheet row can be half
    // imported.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_DESCRIPTION = 'OUTRO CAFE'")), 1);
    // Searches by the normalised names, because that is how the rows would have been stored had
    // they slipped through.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_DESCRIPTION IN ('SABAO', 'NCM RUIM')")), 0);
}

TEST_P(ImportFormats, CustomerRowsAreWrittenWithTheirDeliveryAddress)
{
    // Set before the run. Even with this parameter at 0, the customer with a wrong CPF is still
    // refused below.
    setParameter(QStringLiteral("CHECKDOCPEOPLE"), QStringLiteral("0"));
    // Builds one row of the 18-column customer layout by column index. Indexes 0, 6, 10 and 15 are
    // never assigned and stay null, so they arrive as empty cells. The fields not passed as
    // arguments are the same for each customer, so a row can fail only because of what its
    // arguments change.
    auto customer = [](const QString& name, const QString& type, const V& cep, const V& city, const V& doc) {
        QVariantList row(18);
        row[1] = name;
        row[2] = type;
        row[3] = name + t(" fantasia");
        row[4] = t("Rua São João");
        row[5] = t("12a");
        row[7] = cep;
        row[8] = t("Centro");
        row[9] = city;
        row[11] = doc;
        row[12] = t("12.345.678-9");
        row[13] = t("(11) 3333-4444");
        row[14] = t("1500,50");
        row[16] = t("15/03/1980");
        row[17] = t("maria@exemplo.com.br");
        return row;
    };
    // Rows 2 and 3 are good, row 4 has wrong CPF check digits and row 5 names a city that is not
    // found. The city may be a name, matched despite case and accents ("são paulo" gives city 1),
    // or a number taken as the key (2 gives city 2).
    const SheetTable rows{
        titles(ImportLayout::Customers),
        customer(t("Maria José"), t("PF"), t("01001-000"), t("são paulo"), t("529.982.247-25")),
        customer(t("Joao"), t("pj"), 1001000, 2, 11144477735.0), // "pj" is no company; CEP and CPF as numbers
        customer(t("Cpf errado"), t("PF"), t("01001000"), 1, t("11111111112")),
        customer(t("Sem cidade"), t("PF"), t("01001000"), t("Atlantida"), t("52998224725")),
    };
    const QString path = sheet(QStringLiteral("clientes"), rows, GetParam());

    const ImportReport r = run(ImportLayout::Customers, path);

    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(counted(r, t("Clientes")).imported, 2) << r.FailureLines().join('\n').toStdString();
    EXPECT_EQ(counted(r, t("Clientes")).failed, 2);
    EXPECT_EQ(counted(r, t("Endereços de entrega")).imported, 2);
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures.at(0).row, 4);
    EXPECT_TRUE(r.failures.at(0).reason.contains(t("C.P.F"))) << r.failures.at(0).reason.toStdString();
    EXPECT_EQ(r.failures.at(1).row, 5);

    const DbResult maria = db.query(QStringLiteral("SELECT * FROM PEOPLE WHERE PEO_NAME = 'MARIA JOSE'"));
    ASSERT_EQ(maria.rowCount(), 1);
    // "PF" is stored as type 0. The lower-case "pj" of the second customer also ends as 0 below,
    // which is why an eleven-digit CPF goes with it.
    EXPECT_EQ(maria.value(0, "PEO_TYPE").toInt(), 0);
    EXPECT_EQ(maria.value(0, "PEO_FANTASY").toString(), t("MARIA JOSE FANTASIA"));
    EXPECT_EQ(maria.value(0, "PEO_ADDRESS").toString(), t("RUA SAO JOAO"));
    EXPECT_EQ(maria.value(0, "PEO_NUMBER").toString(), t("12A"));
    EXPECT_EQ(maria.value(0, "PEO_CEP").toString(), t("01001000"));
    EXPECT_EQ(maria.value(0, "PEO_NEIGHBOR").toString(), t("CENTRO"));
    EXPECT_EQ(maria.value(0, "CIT_ID").toInt(), 1);
    // Document, postal code and state registration are stored as bare digits: "529.982.247-25"
    // becomes 52998224725 and "12.345.678-9" becomes 123456789.
    EXPECT_EQ(maria.value(0, "PEO_DOC").toString(), t("52998224725"));
    EXPECT_EQ(maria.value(0, "PEO_INSESTADUAL").toString(), t("123456789"));
    // The phone keeps one space after the area code and drops its other punctuation: "(11)
    // 3333-4444" becomes "11 33334444".
    EXPECT_EQ(maria.value(0, "PEO_TELEPHONE1").toString(), t("11 33334444"));
    EXPECT_EQ(maria.value(0, "PEO_LIMITCREDIT"), money("1500.50"));
    // The text date is read day first. A day of 15 cannot be a month, so a month-first reading
    // would fail here rather than pass by accident.
    EXPECT_EQ(maria.value(0, "PEO_DATENASC").toDate(), QDate(1980, 3, 15));
    // The e-mail keeps its lower case, unlike the name, address and neighbourhood, which are
    // stored in capitals.
    EXPECT_EQ(maria.value(0, "PEO_EMAIL").toString(), t("maria@exemplo.com.br"));
    EXPECT_EQ(maria.value(0, "PEO_OPTSIMPLES").toString(), t("N"));
    const int mariaId = maria.value(0, "PEO_ID").toInt();
    EXPECT_EQ(count(QStringLiteral("PEOPLEDELIVERY"), QStringLiteral("PEO_ID = %1").arg(mariaId)), 1);

    const DbResult joao = db.query(QStringLiteral("SELECT * FROM PEOPLE WHERE PEO_NAME = 'JOAO'"));
    ASSERT_EQ(joao.rowCount(), 1);
    EXPECT_EQ(joao.value(0, "PEO_TYPE").toInt(), 0);
    // The cell held the number 1001000; the lost leading zero is restored to give eight digits.
    EXPECT_EQ(joao.value(0, "PEO_CEP").toString(), t("01001000"));
    EXPECT_EQ(joao.value(0, "CIT_ID").toInt(), 2);
    EXPECT_EQ(joao.value(0, "PEO_DOC").toString(), t("11144477735"));
    // A failed customer leaves neither its row nor a delivery address.
    EXPECT_EQ(count(QStringLiteral("PEOPLE"), QStringLiteral("PEO_NAME IN ('CPF ERRADO', 'SEM CIDADE')")), 0);
    // Counts the whole table, so it shows both that the two good customers have one address each
    // and that the two failed ones added none.
    EXPECT_EQ(count(QStringLiteral("PEOPLEDELIVERY")), 2);
}

// An NCM sheet's row: code, description, fixed rates and the given ICMS rate.
QVariantList ncm(const V& code, const QString& description, const V& rate)
{
    // Fourteen columns, with indexes 5 to 10 left null. The fixed rates come as an integer, as
    // text with a decimal comma and as a floating-point number, so that each way of reading a rate
    // is exercised by one row.
    QVariantList row(14);
    row[0] = code;
    row[1] = description;
    row[2] = 50;
    row[3] = t("1,65");
    row[4] = 7.6;
    row[11] = 1;
    row[12] = t("2");
    row[13] = rate;
    return row;
}

TEST_P(ImportFormats, NcmRowsKeepTheirEightDigitsAndRates)
{
    // The numeric 1012900 has seven digits and is padded to 01012900, while the text "2201" is
    // refused as too short. An empty rate also fails its row: it is not taken as zero.
    const SheetTable rows{titles(ImportLayout::Ncm), ncm(1012900, t("Cavalos reprodutores"), t("4,5")),
                          ncm(t("2201"), t("Curto"), 5), ncm(t("22021000"), t("Sem aliquota"), {}),
                          ncm(t("22029900"), t("Refrigerantes ção"), 18)};
    const QString path = sheet(QStringLiteral("ncm"), rows, GetParam());

    const ImportReport r = run(ImportLayout::Ncm, path);

    EXPECT_EQ(counted(r, t("NCM")).imported, 2) << r.FailureLines().join('\n').toStdString();
    EXPECT_EQ(counted(r, t("NCM")).failed, 2);
    const DbResult horses = db.query(QStringLiteral("SELECT * FROM TRIBUTEXPRODUCT WHERE TBT_NCM = '01012900'"));
    ASSERT_EQ(horses.rowCount(), 1);
    EXPECT_EQ(horses.value(0, "TBT_DESC").toString(), t("CAVALOS REPRODUTORES"));
    EXPECT_EQ(horses.value(0, "TBT_CSTENT"), money("50"));
    EXPECT_EQ(horses.value(0, "TBT_PISENT"), money("1.65"));
    EXPECT_EQ(horses.value(0, "TBT_COFENT"), money("7.6"));
    EXPECT_EQ(horses.value(0, "TBT_TPCREDITO").toInt(), 1);
    EXPECT_EQ(horses.value(0, "TBT_NATUREZA").toInt(), 2);
    EXPECT_EQ(horses.value(0, "TBT_ALQTA"), money("4.5"));
    EXPECT_EQ(value(QStringLiteral("SELECT TBT_DESC FROM TRIBUTEXPRODUCT WHERE TBT_NCM = '22029900'")).toString(),
              t("REFRIGERANTES CAO"));
    EXPECT_EQ(count(QStringLiteral("TRIBUTEXPRODUCT"), QStringLiteral("TBT_NCM IN ('2201', '22021000')")), 0);
    // The seeded table is still there: nothing is cleared unless asked.
    EXPECT_EQ(count(QStringLiteral("TRIBUTEXPRODUCT")), 5);
    // contains() on a string list compares whole entries, so the logged line must match this text
    // exactly, its spelling and the code in brackets included.
    EXPECT_TRUE(logLines().contains(t("Erro ao Importar Tabela IBPT Numero do NCM fora do Padão [2201]")))
        << logLines().join('\n').toStdString();
}

// The same NCM sheet imported twice without clearing the table: each code keeps one
// active row, which takes the second sheet's values.
TEST_F(ImportFixture, AnNcmSheetImportedTwiceUpdatesItsCodesInsteadOfAddingThem)
{
    // Both sheets hold the same two codes. Only the rate of 01012900 differs, 4.5 in the first and
    // 7 in the second, so the final value tells which sheet wrote last.
    const QString first = sheet(QStringLiteral("ncm1"), {titles(ImportLayout::Ncm), ncm(t("01012900"), t("Cavalos"), t("4,5")),
                                                        ncm(t("22029900"), t("Refrigerantes"), 18)});
    const QString second = sheet(QStringLiteral("ncm2"), {titles(ImportLayout::Ncm), ncm(t("01012900"), t("Cavalos"), 7),
                                                         ncm(t("22029900"), t("Refrigerantes"), 18)});
    // Taken before the first import: the later "before + 2" then covers both runs together, and a
    // second run that inserted instead of updating would give before + 4.
    const int before = count(QStringLiteral("TRIBUTEXPRODUCT"));
    EXPECT_EQ(run(ImportLayout::Ncm, first).Summary(), t("Arquivo Importado com Sucesso!\nNCM: 2 importado(s)"));
    const ImportReport again = run(ImportLayout::Ncm, second);
    // Updated rows are included in the imported count, not added to it: two rows were read and
    // both changed an existing code. The first run had no updates, and its summary leaves that
    // part out altogether.
    EXPECT_EQ(again.Summary(), t("Arquivo Importado com Sucesso!\nNCM: 2 importado(s), 2 atualizado(s)"));
    EXPECT_EQ(count(QStringLiteral("TRIBUTEXPRODUCT")), before + 2);
    EXPECT_EQ(count(QStringLiteral("TRIBUTEXPRODUCT"), QStringLiteral("TBT_NCM = '01012900' AND TBT_STATUS = 'A'")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT TBT_ALQTA FROM TRIBUTEXPRODUCT WHERE TBT_NCM = '01012900'")), money("7"));
}

// The import commits as it reads, so a damaged file must be refused before its
// first row: an .xls whose record for one description was damaged (the reader
// would pass over that cell, and the row with it), an .xlsx whose stored sheet had
// a rate changed after it was zipped (its checksum no longer matches).
TEST_F(ImportFixture, DamagedNcmSheetsAreRefusedBeforeTheirFirstRow)
{
    const int before = count(QStringLiteral("TRIBUTEXPRODUCT"));
    SheetTable rows{titles(ImportLayout::Ncm)};
    QByteArray sheetXml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>NCM</t></is></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>DESCRICAO</t></is></c></row>";
    // Row i of the data is sheet row i + 1, so the damage at row 151 hits i = 150, code 22010150.
    // With 300 rows it sits in the middle, and an import that checked only as it went would
    // already have written about 150 codes.
    for (int i = 1; i <= 300; ++i) {
        QVariantList row(14);
        row[0] = QStringLiteral("%1").arg(22010000 + i);
        row[1] = QStringLiteral("NCM NUMERO %1").arg(i);
        row[13] = 4.5;
        rows << row;
        // The sheet is written by hand next to the table used for the .xls, so that the exact
        // bytes of cell N151 are known and can be searched for. Column N is index 13, the rate.
        // The place markers are filled in order: sheet row, code, running number.
        sheetXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c>"
                                   "<c r=\"B%1\" t=\"inlineStr\"><is><t>NCM NUMERO %3</t></is></c>"
                                   "<c r=\"N%1\"><v>4.5</v></c></row>")
                        .arg(i + 1)
                        .arg(22010000 + i)
                        .arg(i)
                        .toUtf8();
    }
    // Replaces the first match of a byte pattern in place. Both patterns must have the same
    // length: the file is overwritten from the start without being cut, and a shift would move
    // everything stored after the match. A pattern that is not found returns false, so the test
    // stops instead of importing an undamaged file.
    auto rewrite = [](const QString& path, const QByteArray& from, const QByteArray& to) {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf(from);
        if (at < 0)
            return false;
        bytes.replace(at, from.size(), to);
        // readAll() leaves the position at the end; without going back, the changed bytes would be
        // appended after the old ones.
        f.seek(0);
        return f.write(bytes) == bytes.size();
    };

    // The patterns used on this file contain zero bytes, so they are built with an explicit length
    // of 8; without it the text would end at the first zero.
    const QString xls = sheet(QStringLiteral("ncm-danificada"), rows, ImportSheetFormat::Xls);
    // The shared-string cell of row 151, column B, made a record of an unknown type.
    ASSERT_TRUE(rewrite(xls, QByteArray("\xFD\x00\x0A\x00\x96\x00\x01\x00", 8), QByteArray("\xFE\x00\x0A\x00\x96\x00\x01\x00", 8)));
    XlsxShape shape;
    shape.sheetData = sheetXml;
    const QString xlsx = dir.filePath(QStringLiteral("ncm-alterada.xlsx"));
    // An empty result means the archive was written. The sheet part must lie uncompressed in it,
    // or the search for the cell's text on the next line would find nothing.
    ASSERT_EQ(WriteZipParts(xlsx, XlsxParts(shape), true), QString());
    // The change keeps the length, the XML and a plausible rate, so nothing but the checksum can
    // reveal it.
    ASSERT_TRUE(rewrite(xlsx, "<c r=\"N151\"><v>4.5</v>", "<c r=\"N151\"><v>9.5</v>"));

    for (const QString& path : {xls, xlsx}) {
        SCOPED_TRACE(path.toStdString());
        const ImportReport r = run(ImportLayout::Ncm, path);
        EXPECT_TRUE(r.error.contains(QStringLiteral("O arquivo \"%1\" está corrompido").arg(QFileInfo(path).fileName())))
            << r.error.toStdString();
        // Zero rows read is the point of the test: the whole file has to be checked before the
        // first row is handed to the registration, because rows already committed are not taken
        // back.
        EXPECT_EQ(r.rowsRead, 0);
        EXPECT_FALSE(r.allImported());
        EXPECT_EQ(r.Summary().split('\n').first(), r.error);
        EXPECT_EQ(count(QStringLiteral("TRIBUTEXPRODUCT")), before);
    }
}

TEST_P(ImportFormats, SupplierRowsTakeTheirColumnsAndFailWithTheirOwnText)
{
    // Builds a row of the 17-column supplier layout; indexes 10, 11, 13 and 14 stay null. The
    // columns lie differently from the customer layout, for example the city is index 8 here and 9
    // there.
    auto supplier = [](const V& type, const QString& name, const V& city, const V& doc) {
        QVariantList row(17);
        row[0] = type;
        row[1] = name;
        row[2] = name + t(" ltda");
        row[3] = t("Av. Brasil, 100");
        row[4] = t("Sala 2");
        row[5] = t("100");
        row[6] = t("01001-000");
        row[7] = t("Centro");
        row[8] = city;
        row[9] = doc;
        row[12] = t("(11) 4444-5555");
        row[15] = t("1.1.2");
        row[16] = t("compras@fornecedor.com.br");
        return row;
    };
    // Only the first supplier is good. The second has a wrong last check digit (62 where 61 is
    // right), the third gives its city by name, and the fourth has a type that is not a number.
    // Customers may name their city, but suppliers need its number.
    const SheetTable rows{titles(ImportLayout::Suppliers),
                          supplier(1, t("Café Brasil"), 1, t("11.444.777/0001-61")),
                          supplier(1, t("Cnpj errado"), 1, t("11444777000162")),
                          supplier(0, t("Cidade por nome"), t("SAO PAULO"), t("52998224725")),
                          supplier(t("x"), t("Tipo errado"), 1, t("52998224725"))};
    const QString path = sheet(QStringLiteral("fornecedores"), rows, GetParam());

    const ImportReport r = run(ImportLayout::Suppliers, path);

    EXPECT_EQ(counted(r, t("Fornecedores")).imported, 1) << r.FailureLines().join('\n').toStdString();
    EXPECT_EQ(counted(r, t("Fornecedores")).failed, 3);
    const DbResult cafe = db.query(QStringLiteral("SELECT * FROM SUPPLIER WHERE SUP_DOC = '11444777000161'"));
    ASSERT_EQ(cafe.rowCount(), 1);
    // The new key lies above 20 although the seeded suppliers end at 12: without a clear,
    // numbering goes on from where it stood. The clearing test further down shows the other case.
    EXPECT_GT(cafe.value(0, "SUP_ID").toInt(), 20);
    EXPECT_EQ(cafe.value(0, "SUP_NAME").toString(), t("CAFE BRASIL"));
    EXPECT_EQ(cafe.value(0, "SUP_FANTASY").toString(), t("CAFE BRASIL LTDA"));
    // The address keeps its case, unlike a customer's, and its comma is stored as a period.
    EXPECT_EQ(cafe.value(0, "SUP_ADDRESS").toString(), t("Av. Brasil. 100"));
    EXPECT_EQ(cafe.value(0, "SUP_CEP").toString(), t("01001000"));
    EXPECT_EQ(cafe.value(0, "SUP_TYPE").toInt(), 1);
    EXPECT_EQ(cafe.value(0, "SUP_TELEPHONE1").toString(), t("11 44445555"));
    EXPECT_EQ(cafe.value(0, "SUP_ACCOUNTCONT").toString(), t("1.1.2"));
    EXPECT_EQ(cafe.value(0, "SUP_EMAIL").toString(), t("compras@fornecedor.com.br"));
    // The seeded suppliers are all still there.
    EXPECT_EQ(count(QStringLiteral("SUPPLIER")), 4);
    const QStringList log = logLines();
    // Compares only the beginning, since the reason for the failure may follow the supplier's name
    // in the line.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith(t("Erro ao Importar o Fornecedor [CNPJ ERRADO]")); }))
        << log.join('\n').toStdString();
    // The NCM import logs failures with an IBPT text; a supplier failure must not borrow it.
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString& l) { return l.contains(t("IBPT")); }));
}

// --- clearing ---

TEST_F(ImportFixture, ClearingKeepsDocumentHistoryAndContinuesKeysAboveTheKeptOnes)
{
    // Product 2 has a stock movement of a sales document: it stays with its rows.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, PRS_STATUS, DVS_ID, COP_ID) "
                        "VALUES (1, 2, 'D', -1, 'A', 77, 1)"));
    // This movement belongs to product 1 and has no DVS_ID, so it does not count as document
    // history: it is deleted together with its product. The movement of product 2 above has one
    // and protects it.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, PRS_STATUS, COP_ID) VALUES (2, 1, 'C', 5, 'A', 1)"));
    const QString path = sheet(QStringLiteral("produtos"), {titles(ImportLayout::Products),
                                                           productRow(t("9"), t("Novo"), t("UN"), t("22011000"), {}, 2)});
    ImportOptions options;
    options.clear = true;

    const ImportReport r = run(ImportLayout::Products, path, options);

    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.cleared);
    EXPECT_TRUE(r.allImported());
    EXPECT_EQ(r.Summary(), t("Arquivo Importado com Sucesso!\nProdutos: 1 importado(s)"));
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_ID = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSTOCK")), 1);
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_ID = 2")), 1);
    // After the clear the highest product kept is 2, so the imported one gets key 3.
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_ID FROM PRODUCT WHERE PRD_CODFISCAL = '9'")).toInt(), 3);
}

TEST_F(ImportFixture, SupplierClearKeepsTheFirstAndTheReservedSuppliers)
{
    // Suppliers 1 and 999999 are added here because the fixture's own suppliers, 10 to 12, are all
    // ones that a clear may remove.
    exec(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES (1, 'PROPRIO', 1, 'A')"));
    exec(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES (999999, 'AJUSTE DE ESTOQUE', 1, 'A')"));
    QVariantList row(17);
    row[0] = 1;
    row[1] = t("Novo fornecedor");
    row[3] = t("Rua A");
    row[6] = t("01001000");
    row[8] = 1;
    row[9] = t("11444777000161");
    const QString path = sheet(QStringLiteral("fornecedores"), {titles(ImportLayout::Suppliers), row});
    ImportOptions options;
    options.clear = true;

    const ImportReport r = run(ImportLayout::Suppliers, path, options);

    EXPECT_TRUE(r.allImported()) << r.Summary().toStdString();
    EXPECT_EQ(count(QStringLiteral("SUPPLIER"), QStringLiteral("SUP_ID IN (1, 999999)")), 2);
    EXPECT_EQ(count(QStringLiteral("SUPPLIER"), QStringLiteral("SUP_ID IN (10, 11, 12)")), 0);
    // The new supplier gets key 2, one above supplier 1. The reserved 999999 survives but is left
    // out when the next key is worked out; otherwise this would be 1000000.
    EXPECT_EQ(value(QStringLiteral("SELECT SUP_ID FROM SUPPLIER WHERE SUP_DOC = '11444777000161'")).toInt(), 2);
}

// The parameter is the name of the table whose delete is made to fail, so the test repeats with
// the failure at a different point of the clear.
class ClearFailure : public ImportFixture, public ::testing::WithParamInterface<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Deletes, ClearFailure,
                         ::testing::Values("PRICEPRODUCT", "PRODUCTXSTOCK", "PRODUCTXSUPPLIER", "PRODUCTXIMPOST", "PRODUCT"));

TEST_P(ClearFailure, AFailedDeleteLeavesEveryTableAsItWasAndImportsNothing)
{
    // These rows give the clear something to delete in the dependent tables. With empty tables, a
    // missing rollback would leave the counts equal and go unnoticed.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, PRS_STATUS, COP_ID) VALUES (2, 1, 'C', 5, 'A', 1)"));
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICESALE, PRP_STATUS) VALUES (1, 1, 2.5, 'A')"));
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS, SUP_ID) VALUES (1, 2, 'X1', 'A', 10)"));
    const QStringList tables{QStringLiteral("PRODUCT"), QStringLiteral("PRODUCTXSTOCK"), QStringLiteral("PRICEPRODUCT"),
                             QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("SEQUENCES")};
    // Besides the row counts it records the PRD_ID counter, since a reset counter would not change
    // the number of rows in SEQUENCES.
    auto snapshot = [&] {
        QStringList s;
        for (const QString& table : tables)
            s << table + QLatin1Char('=') + QString::number(count(table));
        s << value(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'PRD_ID'")).toString();
        return s;
    };
    const QStringList before = snapshot();
    const QString path = sheet(QStringLiteral("produtos"), {titles(ImportLayout::Products),
                                                           productRow(t("9"), t("Novo"), t("UN"), t("22011000"), {}, 2)});
    // Built by hand instead of through run(), because the hook has to be set on the object before
    // Run starts.
    SpreadsheetImport import(DmBasic(), DmProduct(), DmSupplier());
    const QString failing = QString::fromLatin1(GetParam());
    import.SetBeforeDelete([failing](const QString& table) {
        // The hook gets the table's name before its delete; throwing from it stands for a database
        // error at that moment. The error shown to the user must then name this table and say that
        // nothing was deleted.
        if (table == failing)
            throw std::runtime_error("disco cheio");
    });
    ImportOptions options;
    options.clear = true;

    const ImportReport r = import.Run(ImportLayout::Products, path, options);

    EXPECT_FALSE(r.cleared);
    EXPECT_TRUE(r.error.contains(failing)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(t("nada foi apagado")));
    EXPECT_EQ(snapshot(), before);
    // A failed clear also stops the import: the sheet's product 9 must not be added to the old
    // data.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL = '9'")), 0);
}

TEST_F(ImportFixture, AProductThatADocumentItemHoldsStopsTheClear)
{
    // The database refuses the product's delete; the transaction takes back the
    // price and tax rows deleted before it.
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICESALE, PRP_STATUS) VALUES (1, 1, 2.5, 'A')"));
    exec(QStringLiteral("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID) VALUES (1, 1)"));
    // A budget item pointing at product 1 is not among the rows the clear removes, so the refusal
    // comes from the database itself and not from a hook as in the test above.
    exec(QStringLiteral("INSERT INTO ITEMBUDGET (IBG_ID, PRD_ID) VALUES (1, 1)"));
    const QString path = sheet(QStringLiteral("produtos"), {titles(ImportLayout::Products),
                                                           productRow(t("9"), t("Novo"), t("UN"), t("22011000"), {}, 2)});
    ImportOptions options;
    options.clear = true;

    const ImportReport r = run(ImportLayout::Products, path, options);

    EXPECT_FALSE(r.cleared);
    EXPECT_TRUE(r.error.contains(t("PRODUCT"))) << r.error.toStdString();
    EXPECT_EQ(count(QStringLiteral("PRICEPRODUCT")), 1);
    EXPECT_EQ(count(QStringLiteral("PRODUCTXIMPOST")), 1);
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_ID IN (1, 2)")), 2);
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL = '9'")), 0);
}

// --- bad input ---

struct BadFile {
    // Becomes the suffix of the test's name, where GoogleTest allows only letters, digits and
    // underscores, hence "noDescription" in one word.
    const char* name;
    // Called inside the test body, not when the parameters are listed, since the fixture's
    // temporary folder does not exist until then. It creates the file in the given folder and
    // returns its path; for "missing" it returns a path without creating anything.
    std::function<QString(const QString& folder)> make;
    const char* message; // part of the error
};

class BadFiles : public ImportFixture, public ::testing::WithParamInterface<BadFile>
{
};

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"text", [](const QString& d) { return writeBytes(d + "/lista.xlsx", "CODIGO;NOME\n1;AGUA\n"); }, ""},
        BadFile{"missing", [](const QString& d) { return d + "/nao-existe.xlsx"; }, ""},
        BadFile{"truncated",
                [](const QString& d) {
                    // Writes a complete workbook first and keeps only its first half. A zip
                    // archive has its directory at the end, so the cut file still begins like an
                    // .xlsx but cannot be opened as one.
                    const QString full = d + "/inteira.xlsx";
                    WriteImportSheet(full, {{QStringLiteral("A"), QStringLiteral("B")}, {1, QStringLiteral("AGUA")}}, ImportSheetFormat::Xlsx);
                    QFile f(full);
                    f.open(QIODevice::ReadOnly);
                    return writeBytes(d + "/cortada.xlsx", f.read(f.size() / 2));
                },
                ""},
        BadFile{"password",
                [](const QString& d) {
                    const QString p = d + "/senha.xls";
                    MakeXlsFixture(QStringLiteral("encrypted"), p);
                    return p;
                },
                ""},
        BadFile{"empty",
                [](const QString& d) {
                    const QString p = d + "/vazia.xlsx";
                    WriteImportSheet(p, {}, ImportSheetFormat::Xlsx);
                    return p;
                },
                ""},
        BadFile{"header",
                [](const QString& d) {
                    // A sheet with titles and no data row is refused as well, so that a clear is
                    // never followed by an import of nothing.
                    const QString p = d + "/titulos.xls";
                    WriteImportSheet(p, {titles(ImportLayout::Products)}, ImportSheetFormat::Xls);
                    return p;
                },
                ""},
        BadFile{"noDescription",
                [](const QString& d) {
                    // One row without a description is merely passed over in a normal sheet, but
                    // here no row has one. The whole file is then refused, and the message points
                    // to column B, where the description belongs.
                    const QString p = d + "/sem-descricao.xlsx";
                    WriteImportSheet(p, {titles(ImportLayout::Products), {QStringLiteral("1"), QVariant(), QStringLiteral("UN")}}, ImportSheetFormat::Xlsx);
                    return p;
                },
                "coluna B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BadFiles, EndInAMessageAndClearNothing)
{
    const QString path = GetParam().make(dir.path());
    const int products = count(QStringLiteral("PRODUCT"));
    ImportOptions options;
    // The clear is asked for on purpose: the file must be found bad before anything is deleted, or
    // the shop would lose its products and get none in return.
    options.clear = true;

    const ImportReport r = run(ImportLayout::Products, path, options);

    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(GetParam().message))) << r.error.toStdString();
    EXPECT_FALSE(r.cleared);
    EXPECT_FALSE(r.allImported());
    EXPECT_EQ(r.Summary().split('\n').first(), r.error);
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), products);
}

TEST_F(ImportFixture, CancelStopsBeforeTheNextRowAndKeepsWhatWasWritten)
{
    SheetTable rows{titles(ImportLayout::Products)};
    for (int i = 0; i < 3; ++i)
        rows << productRow(QString::number(700 + i), QStringLiteral("PRODUTO %1").arg(i), t("UN"), t("22011000"), {}, 2);
    const QString path = sheet(QStringLiteral("produtos"), rows);
    ImportOptions options;
    QList<int> seen;
    // Returning false asks the import to stop. Row 2 is the first data row, so the very first call
    // already cancels; that row is still written, and product 701 is never reached.
    options.onProgress = [&](int row, double progress) {
        seen << row;
        EXPECT_GT(progress, 0.0);
        return row < 2;
    };

    const ImportReport r = run(ImportLayout::Products, path, options);

    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(seen, QList<int>{2});
    EXPECT_EQ(counted(r, t("Produtos")).imported, 1);
    // The codes 700 to 702 share the beginning 70, so a count of one shows that the first product
    // stayed and the other two were not written.
    EXPECT_EQ(count(QStringLiteral("PRODUCT"), QStringLiteral("PRD_CODFISCAL STARTING WITH '70'")), 1);
    EXPECT_TRUE(r.Summary().contains(t("cancelada")));
}

TEST_F(ImportFixture, FailedRowsAreSavedBesideTheDayLog)
{
    const QString path = sheet(QStringLiteral("produtos"), {titles(ImportLayout::Products),
                                                           productRow({}, t("Ncm ruim"), t("UN"), t("2201"), {}, 3)});
    const ImportReport r = run(ImportLayout::Products, path);
    ASSERT_EQ(r.failures.size(), 1);

    const QString saved = SpreadsheetImport::SaveFailures(r);

    ASSERT_FALSE(saved.isEmpty());
    // absolutePath() drops the file name, leaving the folder to compare with the day log's own.
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(DayLogFolder()).absoluteFilePath());
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Each saved line gives the sheet row, the table and the description as typed in the sheet,
    // not in the capitals used for storage, so the user can find it again. The reason follows the
    // colon.
    EXPECT_TRUE(text.contains(t("Linha 2 - Produtos - Ncm ruim: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(t("Produtos: 0 importado(s), 1 com falha")));
}

TEST(ImportUnits, PackagingBeginningsGiveTheirUnits)
{
    // Units are found by how the packaging begins: both "PA" and "PCT" give PCT, and "UNIDADE"
    // gives UND. Case matters, so "kg" gives nothing while "KG" gives KLG; that is why "Sabão"
    // fails in the product test. An unknown or empty packaging returns an empty code, not a
    // default unit.
    const std::pair<const char*, const char*> cases[] = {{"UNIDADE", "UND"}, {"PCT", "PCT"}, {"PA", "PCT"}, {"LATA", "LTR"},
                                                         {"KG", "KLG"},      {"kg", ""},      {"MT", "MT²"}, {"GL", "GRM"},
                                                         {"DS", "DZE"},      {"XX", ""},      {"", ""}};
    for (const auto& [packaging, unit] : cases)
        EXPECT_EQ(ImportUnitCode(t(packaging)), t(unit)) << packaging;
}

} // namespace
