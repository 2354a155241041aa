// The EFD writer against a reader written from the Guia's register tables: fields
// split at `|`, counted, checked for kind, and the block counts recomputed.
#include "platform/taxfiles/EfdLayout.h"
#include "platform/taxfiles/TaxText.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

using namespace efd;

namespace {

// Field kinds per register as the Guia lists them, REG excluded: C text, N number,
// D date, 2/3/5/6 a number with that many decimals.
QString GuiaKinds(const QString& code, int version)
{
    static const QMap<QString, QString> kinds{
        {"0000", "NNDDCNNCCNCCCN"}, {"0001", "C"}, {"0005", "CNCCCCCCC"}, {"0100", "CNCNNCCCCCCCN"},
        {"0150", "CCNNNCNCCCCC"}, {"0190", "CC"}, {"0200", "CCCCCNCCNC2N"}, {"0990", "N"},
        {"B001", "C"}, {"B990", "N"}, {"C001", "C"}, {"C990", "N"},
        {"C100", "CCCCNCNNDD2C222C22222222222"}, {"C190", "NN22222222C"},
        {"D001", "C"}, {"D990", "N"}, {"E001", "C"}, {"E100", "DD"}, {"E110", "22222222222222"},
        {"E990", "N"}, {"G001", "C"}, {"G990", "N"}, {"H001", "C"}, {"H990", "N"}, {"K001", "C"},
        {"K990", "N"}, {"1001", "N"}, {"1010", "CCCCCCCCCCCCC"}, {"1990", "N"}, {"9001", "N"},
        {"9900", "CN"}, {"9990", "N"}, {"9999", "N"},
    };
    QString k = kinds.value(code);
    if (code == "C100")
        k = "CCCCNCNNDD2C222C222222222222"; // 28 fields after REG
    if (code == "0200" && version < 11)
        k.chop(1); // no CEST before 2017
    if (code == "1010")
        k = QString(version >= 14 ? 13 : version >= 13 ? 12 : 9, 'C');
    return k;
}

struct Reg {
    QString code;
    QStringList fields; // after REG
};

QList<Reg> ReadEfd(const QByteArray& content, int version)
{
    QList<Reg> regs;
    EXPECT_TRUE(content.endsWith("\r\n"));
    QByteArrayList lines = content.split('\n');
    lines.removeLast();
    for (QByteArray line : lines) {
        EXPECT_TRUE(line.endsWith("|\r")) << line.constData();
        line.chop(1);
        EXPECT_TRUE(line.startsWith('|'));
        for (const char c : line) {
            EXPECT_TRUE(uchar(c) >= 0x20) << line.constData();
        }
        QStringList parts = QString::fromLatin1(line).split('|');
        parts.removeFirst();
        parts.removeLast();
        Reg r{parts.takeFirst(), parts};
        const QString kinds = GuiaKinds(r.code, version);
        EXPECT_FALSE(kinds.isEmpty()) << "unknown register " << r.code.toStdString();
        EXPECT_EQ(r.fields.size(), kinds.size()) << line.constData();
        for (int i = 0; i < std::min(r.fields.size(), kinds.size()); ++i) {
            const QString& v = r.fields[i];
            EXPECT_EQ(v, v.trimmed()) << line.constData();
            if (v.isEmpty())
                continue;
            const QChar k = kinds[i];
            if (k == 'N') {
                EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(v).hasMatch()) << line.constData() << " #" << i;
            } else if (k == 'D') {
                EXPECT_TRUE(QDate::fromString(v, "ddMMyyyy").isValid()) << line.constData() << " #" << i;
            } else if (k.isDigit()) {
                const QRegularExpression decimal(QStringLiteral("^[0-9]+(,[0-9]{1,%1})?$").arg(k));
                EXPECT_TRUE(decimal.match(v).hasMatch()) << line.constData() << " #" << i;
            }
        }
        regs.append(r);
    }
    return regs;
}

// Recomputes every count of the file and checks the block structure.
void CheckStructure(const QList<Reg>& regs, const QStringList& blocks)
{
    ASSERT_GE(regs.size(), 4);
    EXPECT_EQ(regs.first().code, "0000");
    EXPECT_EQ(regs.last().code, "9999");
    EXPECT_EQ(regs.last().fields.value(0).toInt(), regs.size());
    QStringList seen;
    QMap<QString, int> perCode;
    int blockStart = 0;
    for (int i = 0; i < regs.size(); ++i) {
        const QString& code = regs[i].code;
        ++perCode[code];
        if (code.endsWith("001")) {
            seen << code.left(1);
            blockStart = i;
            const bool empty = i + 1 < regs.size() && regs[i + 1].code.endsWith("990");
            if (code != "0001" && code != "9001") {
                EXPECT_EQ(regs[i].fields.value(0), empty ? "1" : "0") << code.toStdString();
            }
        }
        if (code.endsWith("990")) {
            const int lines = i - blockStart + 1 + (code == "0990" ? 1 : 0) + (code == "9990" ? 1 : 0);
            EXPECT_EQ(regs[i].fields.value(0).toInt(), lines) << code.toStdString();
            if (i == blockStart + 1) {
                EXPECT_EQ(lines, 2);
            }
        }
    }
    EXPECT_EQ(seen, blocks);
    int sum = 0;
    QMap<QString, int> declared;
    for (const Reg& r : regs)
        if (r.code == "9900") {
            declared[r.fields[0]] = r.fields[1].toInt();
            sum += r.fields[1].toInt();
        }
    EXPECT_EQ(declared, perCode);
    EXPECT_EQ(sum, regs.size());
}

EfdRecord Company()
{
    EfdRecord r("0000");
    r.set("COD_FIN", 0).set("NOME", "Papelaria São João | Filial\r\n2").setDocument("CNPJ", "CPF", "12.345.678/0001-95")
        .set("UF", "SP").set("IE", "123456789110").set("COD_MUN", "3543402").set("IND_PERFIL", "A").set("IND_ATIV", 1);
    return r;
}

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
    EfdRecord p1("0150"), p2("0150");
    file.add(p1.set("COD_PART", "F1").set("NOME", "Fornecedor").set("COD_PAIS", "1058").setDocument("CNPJ", "CPF", "98.765.432/0001-10"));
    file.add(p2.set("COD_PART", "C2").set("NOME", "Cliente").set("COD_PAIS", "1058").setDocument("CNPJ", "CPF", "123.456.789-09"));

    const EfdFile::Built built = file.build();
    const QList<Reg> regs = ReadEfd(built.content, file.version());
    CheckStructure(regs, {"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"});
    EXPECT_EQ(built.lines, regs.size());

    EXPECT_EQ(regs[0].fields.mid(0, 6), (QStringList{"019", "0", "01112025", "30112025",
                                                      "Papelaria São João Filial 2", "12345678000195"}));
    EXPECT_EQ(regs[0].fields[6], "");
    EXPECT_TRUE(built.content.contains("Papelaria S\xe3o Jo\xe3o Filial 2")); // Latin-1
    QStringList codes;
    for (const Reg& r : regs)
        codes << r.code;
    EXPECT_EQ(codes.mid(0, 6).join(' '), "0000 0001 0005 0150 0150 0990");
    const int c = int(codes.indexOf("C100"));
    EXPECT_EQ(regs[c].fields[10], "1234,50");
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
    const QList<Case> cases{
        {QDate(2009, 1, 1), 2, neither, 9},  {QDate(2012, 6, 1), 5, neither, 9},
        {QDate(2012, 7, 1), 6, neither, 9},  {QDate(2014, 12, 1), 8, neither, 9},
        {QDate(2016, 3, 1), 10, noB, 9},     {QDate(2019, 1, 1), 13, all, 12},
        {QDate(2023, 5, 1), 17, all, 13},    {QDate(2025, 12, 1), 19, all, 13},
    };
    for (const Case& k : cases) {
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
    EXPECT_THROW(CodVerFor(QDate(2008, 12, 31)), TaxFileError);
}

TEST(EfdFile, RefusesWhatTheGuiaRefuses)
{
    const QList<std::pair<QDate, QDate>> notMonths{
        {QDate(2025, 11, 2), QDate(2025, 11, 30)}, {QDate(2025, 11, 1), QDate(2025, 11, 29)},
        {QDate(2025, 11, 1), QDate(2025, 12, 31)}, {QDate(), QDate(2025, 11, 30)},
        {QDate(2025, 11, 1), QDate()},             {QDate(2025, 12, 1), QDate(2025, 11, 30)},
    };
    for (const auto& [start, end] : notMonths)
        EXPECT_THROW(EfdFile(start, end), TaxFileError) << start.toString().toStdString();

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

    EXPECT_THROW(EfdRecord("0150").setDocument("CNPJ", "CPF", "123.456"), TaxFileError);
    EXPECT_THROW(EfdRecord("C190").set("VL_OPR", Money::fromInt(-1)).line(19), TaxFileError);
    EXPECT_THROW(EfdRecord("C100").set("NUM_DOC", qint64(1234567890)).line(19), TaxFileError);
    EXPECT_THROW(EfdRecord("C100").set("DT_DOC", "01112025"), TaxFileError);
    EXPECT_THROW(EfdRecord("X100"), TaxFileError);
    // Texts never carry the delimiter, a line break or a control character.
    EfdRecord item("0200");
    item.set("COD_ITEM", "A|1").set("DESCR_ITEM", "Caneta\tazul\n\x01 fina  ");
    EXPECT_EQ(item.line(19), "|0200|A1|Caneta azul fina|||||||||||");
}
