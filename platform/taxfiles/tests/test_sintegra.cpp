// The Sintegra layer against a reader written from the manual's record tables: every
// line is cut by those positions, not by the layer's own table.
#include "platform/taxfiles/SintegraLayout.h"
#include "platform/taxfiles/TaxText.h"
#include "platform/taxfiles/tests/SintegraReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

using namespace sintegra;

namespace {

using namespace sintegra_reader;


// A type 10 for November 2026, the period the tests share. build() refuses a file without one, and
// the closing 90 must repeat its CNPJ and IE.
SintegraRecord Master()
{
    SintegraRecord r10("10");
    r10.set("CNPJ", "12.345.678/0001-95").set("IE", "123.456.789.110").set("NOME", "Papelaria São João Ltda")
        .set("MUNICIPIO", "Ribeirão Preto").set("UF", "SP").set("DATA_INICIAL", QDate(2026, 11, 1))
        .set("DATA_FINAL", QDate(2026, 11, 30)).set("ESTRUTURA", "3").set("NATUREZA", "3").set("FINALIDADE", "1");
    return r10;
}

SintegraRecord Complement()
{
    SintegraRecord r11("11");
    r11.set("LOGRADOURO", "Rua das Flores").set("NUMERO", 120).set("BAIRRO", "Centro").set("CEP", "14010-000")
        .set("CONTATO", "Maria").set("TELEFONE", "(16) 3333-4444");
    return r11;
}

// Types 50, 51, 53 and 70 all have these four fields, so one helper serves them. Fields left unset
// still take their full width: an unset amount is written as zeros.
SintegraRecord Invoice(const char* type, const QDate& date, const char* number)
{
    SintegraRecord r(QString::fromLatin1(type));
    r.set("CNPJ", "98.765.432/0001-10").set("DATA", date).set("NUMERO", number).set("CFOP", "1102");
    return r;
}

// Builds the 60 records that belong to one day and one machine. Date and serial together decide
// which 60M a 60A, 60D or 60I is placed under.
SintegraRecord Day(const char* type, const QDate& date, const char* serial)
{
    SintegraRecord r(QString::fromLatin1(type));
    r.set("DATA", date).set("SERIE_ECF", serial);
    return r;
}

SintegraRecord Product(const char* code, const char* description)
{
    SintegraRecord r("75");
    r.set("DATA_INICIAL", QDate(2026, 11, 1)).set("DATA_FINAL", QDate(2026, 11, 30)).set("PRODUTO", code)
        .set("DESCRICAO", description).set("UNIDADE", "UN").set("ALIQUOTA_ICMS", Money::fromInt(18));
    return r;
}

// Only the first two characters count, so 60M, 60A and the other 60 kinds share a rank and may
// alternate. A type not in the list gives -1 and fails the order check when it follows a listed
// one.
int Rank(const QString& type)
{
    static const QStringList order{"10", "11", "50", "51", "53", "54", "60", "70", "74", "75", "90"};
    return int(order.indexOf(type.left(2)));
}

} // namespace

// Checks the layer's table against the manual's: fields must follow each other without gap or
// overlap. The size assertion comes before the loop because manual[i] is indexed by the layer's
// field count.
TEST(SintegraLayout, EveryRecordTilesItsLineAsTheManualDoes)
{
    ASSERT_EQ(Layouts().size(), ManualTables().size());
    for (const RecordLayout& l : Layouts()) {
        int next = 1;
        const QStringList manual = ManualTables().value(QString::fromLatin1(l.type));
        ASSERT_EQ(manual.size(), l.fields.size()) << l.type;
        for (int i = 0; i < l.fields.size(); ++i) {
            const Field& f = l.fields[i];
            EXPECT_EQ(f.start, next) << l.type << " " << f.name;
            // Positions are one-based and inclusive: start 1 with width 2 gives "1-2", compared
            // with the first word of the manual's entry.
            const QString range = QStringLiteral("%1-%2").arg(f.start).arg(f.start + f.width - 1);
            EXPECT_EQ(manual[i].section(' ', 0, 0), range) << l.type << " " << f.name;
            next = f.start + f.width;
        }
        // One past the last position, as a line holds 126 characters.
        EXPECT_EQ(next, 127) << l.type;
    }
}

TEST(SintegraLayout, ValuesAreLaidOutByTheLayoutRules)
{
    SintegraRecord r50 = Invoice("50", QDate(2026, 11, 5), "NF 1234567");
    // MODELO is padded with zeros on the left and SERIE with blanks on the right, though both get
    // "1". Amounts are written in cents without a separator, so 100.005 rounds up to 100.01 and
    // becomes 10001.
    r50.set("IE", "ISENTO").set("UF", "MG").set("MODELO", "1").set("SERIE", "1").set("EMITENTE", "T")
        .set("VALOR_TOTAL", *Money::parse("1234567.89")).set("BASE_ICMS", *Money::parse("100.005"))
        .set("ALIQUOTA", Money::fromInt(17)).set("SITUACAO", "N");
    const Line l50 = ReadLine(r50.line());
    EXPECT_EQ(l50.fields["cnpj"], "98765432000110");
    EXPECT_EQ(l50.fields["numero"], "234567"); // the number's last six digits
    EXPECT_EQ(l50.fields["modelo"], "01");
    EXPECT_EQ(l50.fields["serie"], "1  ");
    EXPECT_EQ(l50.fields["total"], "0000123456789");
    EXPECT_EQ(l50.fields["base"], "0000000010001");
    EXPECT_EQ(l50.fields["icms"], "0000000000000");
    EXPECT_EQ(l50.fields["aliq"], "1700");
    EXPECT_EQ(l50.fields["data"], "20261105");

    SintegraRecord r10 = Master();
    // A later set() replaces the value from Master(). The name is cleaned and stripped of accents
    // before it is cut to 35 characters, which is why the expected text ends in the blank after
    // "Coracao". A null date becomes zeros.
    r10.set("IE", "123.456.789.110.999").set("NOME", "Açougue e Papelaria | Irmãos\r\nCoração de Jesus Ltda ME")
        .set("DATA_FINAL", QDate());
    const Line l10 = ReadLine(r10.line());
    EXPECT_EQ(l10.fields["ie"], "123.456.789.11"); // a text field is cut, never longer
    EXPECT_EQ(l10.fields["nome"], "Acougue e Papelaria Irmaos Coracao ");
    EXPECT_EQ(l10.fields["dtfim"], "00000000");
    EXPECT_EQ(l10.fields["fax"], "0000000000");

    SintegraRecord r54("54");
    // 991 and 990 sit on either side of the limit: the first loses its product code, the second
    // keeps it. Quantities have three decimals, so 2.5 is written as 2500.
    r54.set("ITEM", 991).set("PRODUTO", "123").set("QUANTIDADE", *Money::parse("2.5"))
        .set("DESCONTO", *Money::parse("12.30"));
    const Line l54 = ReadLine(r54.line());
    EXPECT_EQ(l54.fields["produto"], QString(14, ' ')); // amounts without a product above 990
    EXPECT_EQ(l54.fields["qtd"], "00000002500");
    SintegraRecord item("54");
    item.set("ITEM", 990).set("PRODUTO", "123");
    EXPECT_EQ(ReadLine(item.line()).fields["produto"], "123           ");
}

TEST(SintegraLayout, RefusesWhatNoRuleCanLayOut)
{
    SintegraRecord r54("54");
    // Four digits do not fit ITEM, whereas 991 above does.
    EXPECT_THROW(r54.set("ITEM", 1000).line(), TaxFileError);
    EXPECT_THROW(SintegraRecord("54").set("VALOR_IPI", Money::fromInt(-1)).line(), TaxFileError);
    // Ten thousand million is 1,000,000,000,000 in cents, 13 digits and too many for VALOR_IPI.
    EXPECT_THROW(SintegraRecord("54").set("VALOR_IPI", Money::fromInt(10000000000LL)).line(), TaxFileError);
    // The value's kind and the field's name are checked in set(), before a line is made.
    EXPECT_THROW(SintegraRecord("54").set("MODELO", QDate(2026, 1, 1)), TaxFileError);
    EXPECT_THROW(SintegraRecord("54").set("NAO_EXISTE", "x"), TaxFileError);
    EXPECT_THROW(SintegraRecord("61"), TaxFileError);
    SintegraFile noMaster;
    // Adding is accepted without a type 10; the refusal belongs to build(), since records may
    // arrive in any order.
    noMaster.add(Complement());
    EXPECT_THROW(noMaster.build(), TaxFileError);
}

// Adds 20 records in mixed order. One 60A has no master and one 75 repeats a code, so 18 remain,
// and the 90 makes 19 lines.
TEST(SintegraFile, OrdersRecordsPlacesDaysAndCountsTheTotals)
{
    SintegraFile file;
    file.add(Product("200", "Caderno 10 matérias"));
    file.add(Invoice("50", QDate(2026, 11, 20), "20"));
    SintegraRecord r54("54");
    file.add(r54.set("NUMERO", "20").set("ITEM", 1).set("PRODUTO", "200"));
    file.add(Day("60A", QDate(2026, 11, 3), "BE0001")); // before its master is given
    file.add(Complement());
    file.add(Invoice("50", QDate(2026, 11, 2), "2"));
    file.add(Invoice("51", QDate(2026, 11, 2), "2"));
    file.add(Invoice("53", QDate(2026, 11, 2), "2"));
    file.add(Master());
    // Given in reverse: the output must run by day and then put BE0001 ahead of BE0002, each
    // followed by its own details.
    file.add(Day("60M", QDate(2026, 11, 3), "BE0002").set("ORDEM_ECF", 2));
    file.add(Day("60M", QDate(2026, 11, 3), "BE0001").set("ORDEM_ECF", 1));
    file.add(Day("60I", QDate(2026, 11, 3), "BE0002").set("COO", 10).set("ITEM", 1));
    file.add(Day("60D", QDate(2026, 11, 3), "BE0001"));
    file.add(Day("60A", QDate(2026, 11, 4), "BE0001")); // no 60M that day
    file.add(Day("60M", QDate(2026, 11, 2), "BE0001").set("ORDEM_ECF", 1));
    SintegraRecord r60r("60R");
    // A 60R carries a month instead of a day and machine, so it stands after the daily groups.
    file.add(r60r.set("MES_ANO", "112026").set("PRODUTO", "200"));
    file.add(Invoice("70", QDate(2026, 11, 9), "7"));
    SintegraRecord r74("74");
    file.add(r74.set("DATA", QDate(2026, 11, 30)).set("PRODUTO", "100").set("POSSE", "1"));
    file.add(Product("100", "Lápis preto"));
    file.add(Product("200", "Caderno alterado")); // the first 75 of a code stays

    const SintegraFile::Built built = file.build();
    const QList<Line> lines = ReadFile(built.content);
    ASSERT_EQ(built.lines, lines.size());
    // Only the 60A without a master is reported; the repeated 75 is dropped without an entry.
    EXPECT_EQ(built.leftOut.size(), 1);
    EXPECT_TRUE(built.leftOut.value(0).contains("BE0001")) << built.leftOut.value(0).toStdString();
    EXPECT_TRUE(built.leftOut.value(0).contains("20261104"));

    QStringList types;
    for (const Line& l : lines)
        types << l.type;
    EXPECT_EQ(types.join(' '),
              "10 11 50 50 51 53 54 60M 60M 60A 60D 60M 60I 60R 70 74 75 75 90");
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_LE(Rank(lines[i - 1].type), Rank(lines[i].type)) << i;
    }
    EXPECT_EQ(lines[2].fields["data"], "20261102");
    EXPECT_EQ(lines[3].fields["data"], "20261120");
    // Each 60A, 60D, 60I follows a 60M of its day and equipment.
    Line master;
    // Remembers the latest 60M while walking down. A detail line ahead of any 60M would be
    // compared with an empty one and fail.
    for (const Line& l : lines) {
        if (l.type == "60M")
            master = l;
        else if (l.type == "60A" || l.type == "60D" || l.type == "60I") {
            EXPECT_EQ(l.fields["data"], master.fields["data"]);
            EXPECT_EQ(l.fields["serie"], master.fields["serie"]);
        }
    }
    EXPECT_EQ(lines[16].fields["produto"].trimmed(), "100");
    EXPECT_EQ(lines[17].fields["produto"].trimmed(), "200");
    EXPECT_EQ(lines[17].fields["descricao"].trimmed(), "Caderno 10 materias");

    // The 90: same CNPJ and IE as the 10, a count per type, 99 with every line.
    const QByteArray r90 = lines.last().raw;
    // Skips the two-character type, then takes 14 characters of CNPJ and 14 of IE.
    EXPECT_EQ(r90.mid(2, 28), lines.first().raw.mid(2, 28));
    QMap<QByteArray, int> expected;
    // The 60 kinds are summed under "60", giving 7 here. Types 10, 11 and 90 get no pair of their
    // own but do count in the 99 total. QMap sorts its keys, so the pairs come out in ascending
    // type order.
    for (const Line& l : lines)
        if (l.type != "10" && l.type != "11" && l.type != "90")
            ++expected[l.type.left(2).toLatin1()];
    QByteArray pairs;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        pairs += it.key() + QByteArray::number(it.value()).rightJustified(8, '0');
    // Yields "9900000019" for the 19 lines.
    pairs += "99" + QByteArray::number(lines.size()).rightJustified(8, '0');
    EXPECT_EQ(r90.mid(30, pairs.size()), pairs);
    // Nine pairs of ten characters fill offsets 30 to 119, leaving five blanks before the last
    // character at offset 125.
    EXPECT_EQ(r90.mid(30 + pairs.size(), 125 - 30 - pairs.size()).trimmed(), QByteArray());
    EXPECT_EQ(r90.at(125), '1');
}

// Writes a good file, then a broken one to the same path, and checks that the first survives byte
// for byte.
TEST(SintegraFile, AFileIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sintegra_20261130.txt");
    SintegraFile file;
    file.add(Master());
    file.add(Complement());
    file.add(Invoice("50", QDate(2026, 11, 2), "2"));
    const SintegraFile::Built built = file.write(path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), built.content);
    written.close();

    SintegraFile broken;
    broken.add(Master());
    broken.add(Complement());
    // add() accepts the negative amount; it is refused only when write() lays the record out.
    broken.add(SintegraRecord("50").set("VALOR_TOTAL", Money::fromInt(-5)));
    EXPECT_THROW(broken.write(path), TaxFileError);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), built.content); // the earlier file stands
    // Also shows that the failed write left no second file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    try {
        // The writer does not create folders, and its error must name the path.
        file.write(dir.filePath("nao/existe/Sintegra.txt"));
        ADD_FAILURE() << "written into a missing folder";
    } catch (const TaxFileError& e) {
        EXPECT_TRUE(e.message().contains("nao/existe/Sintegra.txt"));
    }
}
