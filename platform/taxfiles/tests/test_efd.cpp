// The EFD writer against a reader written from the Guia's register tables: fields
// split at `|`, counted, checked for kind, and the block counts recomputed.
#include "platform/taxfiles/EfdLayout.h"
#include "platform/taxfiles/TaxText.h"
#include "platform/taxfiles/tests/EfdReader.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

using namespace efd;
using namespace efd_reader;

namespace {

// The opening record, shared by the tests below. NOME carries a delimiter and a line break on
// purpose; the first test expects it back as "Papelaria São João Filial 2". Version and period are
// not set here, yet they appear in the built line, taken from the file's own dates.
EfdRecord Company()
{
    EfdRecord r("0000");
    r.set("COD_FIN", 0).set("NOME", "Papelaria São João | Filial\r\n2").setDocument("CNPJ", "CPF", "12.345.678/0001-95")
        .set("UF", "SP").set("IE", "123456789110").set("COD_MUN", "3543402").set("IND_PERFIL", "A").set("IND_ATIV", 1);
    return r;
}

// Walks the field table of file.version() for E110 and 1010 instead of naming fields, so one
// helper serves periods whose layouts differ: the version test reads 9 answers in a 1010 of 2009
// and 13 in one of 2025.
void AddRequired(EfdFile& file, const QDate& start, const QDate& end)
{
    file.add(Company());
    EfdRecord r0005("0005");
    file.add(r0005.set("FANTASIA", "Papelaria").set("CEP", "14010-000").set("END", "Rua das Flores").set("BAIRRO", "Centro"));
    EfdRecord e100("E100");
    file.add(e100.set("DT_INI", start).set("DT_FIN", end));
    EfdRecord e110("E110");
    for (const Field& f : FieldsOf("E110", file.version()))
        e110.set(f.name, Money());
    file.add(e110);
    EfdRecord r1010("1010");
    for (const Field& f : FieldsOf("1010", file.version()))
        r1010.set(f.name, "N");
    file.add(r1010);
}

} // namespace

// Adds records out of file order and checks that build() sorts them: the two 0150 come after the C
// records here but must be read back in block 0.
TEST(EfdFile, WritesBlocksCountsAndBlockNineAsTheGuiaReadsThem)
{
    const QDate start(2025, 11, 1), end(2025, 11, 30);
    EfdFile file(start, end);
    AddRequired(file, start, end);
    EfdRecord c100("C100");
    c100.set("IND_OPER", "0").set("IND_EMIT", "1").set("COD_PART", "F1").set("COD_MOD", "55").set("COD_SIT", 0)
        .set("NUM_DOC", 123).set("DT_DOC", QDate(2025, 11, 3)).set("DT_E_S", QDate(2025, 11, 4))
        .set("VL_DOC", *Money::parse("1234.5")).set("IND_PGTO", "1");
    file.add(c100);
    EfdRecord c190("C190");
    file.add(c190.set("CST_ICMS", "0").set("CFOP", "1102").set("ALIQ_ICMS", Money::fromInt(18)).set("VL_OPR", *Money::parse("1234.5")));
    // F1 is added before C2, against alphabetical order, so the checks at the end also show that
    // equal records keep the order they were added in.
    EfdRecord p1("0150"), p2("0150");
    file.add(p1.set("COD_PART", "F1").set("NOME", "Fornecedor").set("COD_PAIS", "1058").setDocument("CNPJ", "CPF", "98.765.432/0001-10"));
    file.add(p2.set("COD_PART", "C2").set("NOME", "Cliente").set("COD_PAIS", "1058").setDocument("CNPJ", "CPF", "123.456.789-09"));

    const EfdFile::Built built = file.build();
    const QList<Reg> regs = ReadEfd(built.content, file.version());
    CheckStructure(regs, {"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"});
    EXPECT_EQ(built.lines, regs.size());

    // Indexes count from the field after the record code, so fields[0] is the version and
    // fields[6] the CPF, empty because a 14-digit document went to the CNPJ.
    EXPECT_EQ(regs[0].fields.mid(0, 6), (QStringList{"019", "0", "01112025", "30112025",
                                                      "Papelaria São João Filial 2", "12345678000195"}));
    EXPECT_EQ(regs[0].fields[6], "");
    EXPECT_TRUE(built.content.contains("Papelaria S\xe3o Jo\xe3o Filial 2")); // Latin-1
    QStringList codes;
    for (const Reg& r : regs)
        codes << r.code;
    // 0001 and 0990 were not added by the test: build() writes the lines that open and close a
    // block.
    EXPECT_EQ(codes.mid(0, 6).join(' '), "0000 0001 0005 0150 0150 0990");
    const int c = int(codes.indexOf("C100"));
    EXPECT_EQ(regs[c].fields[10], "1234,50");
    // The C190 must directly follow its C100. CST_ICMS "0" is padded to "000", and a rate of 18
    // gets two decimals and a comma.
    EXPECT_EQ(regs[c + 1].fields.mid(0, 4), (QStringList{"000", "1102", "18,00", "1234,50"}));
    const int participant = int(codes.indexOf("0150"));
    EXPECT_EQ(regs[participant].fields.mid(3, 2), (QStringList{"98765432000110", ""}));
    EXPECT_EQ(regs[participant + 1].fields.mid(3, 2), (QStringList{"", "12345678909"}));
}

TEST(EfdFile, LayoutVersionFollowsThePeriod)
{
    struct Case {
        QDate start;
        int version;
        QStringList blocks;
        int answers1010;
    };
    const QStringList all{"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"};
    const QStringList noB{"0", "C", "D", "E", "G", "H", "K", "1", "9"};
    const QStringList neither{"0", "C", "D", "E", "G", "H", "1", "9"};
    // Block K is expected from the 2016 case on and block B from the 2019 case on.
    const QList<Case> cases{
        {QDate(2009, 1, 1), 2, neither, 9},  {QDate(2012, 6, 1), 5, neither, 9},
        {QDate(2012, 7, 1), 6, neither, 9},  {QDate(2014, 12, 1), 8, neither, 9},
        {QDate(2016, 3, 1), 10, noB, 9},     {QDate(2019, 1, 1), 13, all, 12},
        {QDate(2023, 5, 1), 17, all, 13},    {QDate(2025, 12, 1), 19, all, 13},
    };
    for (const Case& k : cases) {
        // The constructor accepts whole months only, so the end is derived: 2012-06-01 plus a
        // month less a day gives 2012-06-30.
        const QDate end = k.start.addMonths(1).addDays(-1);
        EfdFile file(k.start, end);
        EXPECT_EQ(file.version(), k.version) << k.start.toString().toStdString();
        AddRequired(file, k.start, end);
        const QList<Reg> regs = ReadEfd(file.build().content, k.version);
        CheckStructure(regs, k.blocks);
        EXPECT_EQ(regs[0].fields[0].toInt(), k.version);
        for (const Reg& r : regs)
            if (r.code == "1010") {
                EXPECT_EQ(r.fields.size(), k.answers1010) << k.version;
            }
    }
    // One day before the first case's period no layout version applies.
    EXPECT_THROW(CodVerFor(QDate(2008, 12, 31)), TaxFileError);
}

TEST(EfdFile, RefusesWhatTheGuiaRefuses)
{
    // In turn: a late start, an end one day short, two months, a null start, a null end, and an
    // end before the start.
    const QList<std::pair<QDate, QDate>> notMonths{
        {QDate(2025, 11, 2), QDate(2025, 11, 30)}, {QDate(2025, 11, 1), QDate(2025, 11, 29)},
        {QDate(2025, 11, 1), QDate(2025, 12, 31)}, {QDate(), QDate(2025, 11, 30)},
        {QDate(2025, 11, 1), QDate()},             {QDate(2025, 12, 1), QDate(2025, 11, 30)},
    };
    for (const auto& [start, end] : notMonths)
        EXPECT_THROW(EfdFile(start, end), TaxFileError) << start.toString().toStdString();

    // February 2025 has 28 days, so the period itself is accepted and the refusal must come from
    // the missing E100.
    const QDate start(2025, 2, 1), end(2025, 2, 28);
    EfdFile withoutAssessment(start, end);
    withoutAssessment.add(Company());
    EfdRecord r0005("0005");
    withoutAssessment.add(r0005);
    try {
        withoutAssessment.build();
        ADD_FAILURE() << "a file without E100";
    } catch (const TaxFileError& e) {
        EXPECT_TRUE(e.message().contains("E100"));
    }
    EXPECT_THROW(withoutAssessment.add(EfdRecord("9900")), TaxFileError);
    EXPECT_THROW(withoutAssessment.add(EfdRecord("C001")), TaxFileError);

    // Six digits fit neither a CNPJ (14) nor a CPF (11).
    EXPECT_THROW(EfdRecord("0150").setDocument("CNPJ", "CPF", "123.456"), TaxFileError);
    EXPECT_THROW(EfdRecord("C190").set("VL_OPR", Money::fromInt(-1)).line(19), TaxFileError);
    // Ten digits are too many for NUM_DOC.
    EXPECT_THROW(EfdRecord("C100").set("NUM_DOC", qint64(1234567890)).line(19), TaxFileError);
    // A date field takes a QDate only, even when the text already has the written form.
    EXPECT_THROW(EfdRecord("C100").set("DT_DOC", "01112025"), TaxFileError);
    EXPECT_THROW(EfdRecord("X100"), TaxFileError);
    // Texts never carry the delimiter, a line break or a control character.
    EfdRecord item("0200");
    // The delimiter is dropped without a space ("A|1" gives "A1"), while runs of blanks and
    // control characters shrink to one space. The blank after \x01 also ends the escape, which
    // would otherwise swallow the "f".
    item.set("COD_ITEM", "A|1").set("DESCR_ITEM", "Caneta\tazul\n\x01 fina  ");
    EXPECT_EQ(item.line(19), "|0200|A1|Caneta azul fina|||||||||||");
}
