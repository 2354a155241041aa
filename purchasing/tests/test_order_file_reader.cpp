// The order file as the reader cuts it: the heading, the fields and their widths,
// the numbers, the code pages and line ends, and the records it refuses with their
// line and field.

#include "purchasing/OrderFileReader.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The labels are not compared with anything: a case below puts a record in this place, and it is
// passed over all the same.
const QByteArray kHeading = "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal\r\n";

// One record line of the twelve fields, separated by ";".
QByteArray line(const QList<QByteArray>& fields)
{
    QByteArray out;
    // The separator goes before each field except the first, so twelve fields give eleven
    // separators and no empty thirteenth field.
    for (qsizetype i = 0; i < fields.size(); ++i)
        out += (i ? ";" : "") + fields.at(i);
    return out;
}

// The defaults agree with each other, 2 x 10,50 = 21,00, but the total is fixed and does not
// follow other arguments. No line end is added, so a caller can leave the last one out.
QByteArray record(const QByteArray& ean = "7891000100103", const QByteArray& quantity = "2", const QByteArray& buy = "10,50",
                  const QByteArray& sale = "15,90", const QByteArray& description = "ARROZ TIPO 1")
{
    return line({"123", "09/03/2026", "ARZ-01", description, ean, "10063021", quantity, "UN", buy, sale, "0,00", "21,00"});
}

// Takes a decimal point, unlike the file's numbers. The text must be a valid amount, because the
// parsed result is dereferenced without a check.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(OrderFileReader, readsTheRecordsAfterTheHeading)
{
    // Neither an empty file nor a lone heading is an error. A line made only of separators counts
    // as blank, although it has all twelve fields.
    const struct {
        const char* name;
        QByteArray bytes;
        int records;
    } cases[] = {
        {"three records", kHeading + record() + "\r\n" + record() + "\r\n" + record() + "\r\n", 3},
        {"the heading only", kHeading, 0},
        {"a first line that looks like a record is the heading", record() + "\n" + record() + "\n", 1},
        {"LF line ends and no end on the last", kHeading + record() + "\n" + record(), 2},
        {"empty and blank lines are passed over", kHeading + "\r\n" + record() + "\r\n   \r\n;;;;;;;;;;;\r\n" + record() + "\r\n\r\n", 2},
        {"an empty file", QByteArray(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderFile f = ParseOrderFile(c.bytes);
        EXPECT_TRUE(f.ok()) << f.problems.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(int(f.records.size()), c.records);
    }
    const OrderFile f = ParseOrderFile(kHeading + "\r\n" + record() + "\r\n");
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].line, 3) << "lines are counted as the file has them";
}

TEST(OrderFileReader, cutsEachFieldAtTheSeparatorAControlCharacterOrItsWidth)
{
    // Both texts are longer than their fields, which hold 20 and 50 characters, so the expected
    // values show the cut.
    const QByteArray longText(25, 'X');
    const QByteArray longDescription(60, 'D');
    const OrderFile f = ParseOrderFile(kHeading + line({"10", "x", "ARZ", longDescription, " 7891000100103", longText, "1",
                                                        "\"UN\"", "2", "3", "", "4\tresto"}) +
                                       "\r\n");
    // The date "x" raises no problem: the reader keeps that field as text and does not check it.
    ASSERT_TRUE(f.ok()) << f.problems.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(f.records.size(), 1u);
    const OrderFileRecord& r = f.records[0];
    EXPECT_EQ(r.text(OrderFileField::Pedido), QStringLiteral("10"));
    EXPECT_EQ(r.text(OrderFileField::Data), QStringLiteral("x"));
    // Text beyond the width is dropped without a problem being reported, and the next field still
    // starts after its separator.
    EXPECT_EQ(r.text(OrderFileField::Descricao), QString(50, u'D'));
    EXPECT_EQ(r.text(OrderFileField::Ean), QStringLiteral(" 7891000100103")) << "blanks belong to the field";
    EXPECT_EQ(r.text(OrderFileField::Ncm), QString(20, u'X'));
    EXPECT_EQ(r.text(OrderFileField::Und), QStringLiteral("\"UN\"")) << "no quoting";
    EXPECT_EQ(r.text(OrderFileField::ValorTotal), QStringLiteral("4")) << "a tab ends a field as ';' does";
    EXPECT_EQ(r.totalValue, money("4"));
    EXPECT_EQ(r.discountValue, Money()) << "an empty amount is 0";
}

TEST(OrderFileReader, numbersHaveADecimalCommaAndThousandsPointsGroupingByThree)
{
    // A point is accepted only in front of groups of three digits. "12.5" is therefore refused
    // instead of being read as 125 or 12.5, while "1.234,50" is 1234.5.
    const struct {
        const char* text;
        const char* value; // nullptr: no number
    } cases[] = {
        {"12,5", "12.5"},       {"12,50", "12.5"},     {"1.234,50", "1234.5"}, {"1.234.567,891", "1234567.891"},
        {"1234,5", "1234.5"},   {"0", "0"},            {" 7 ", "7"},           {"-3,25", "-3.25"},
        {"12.5", nullptr},      {"1.23,4", nullptr},   {"1,234.5", nullptr},   {"abc", nullptr},
        {"", nullptr},          {"12,5,1", nullptr},   {".123", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Empty text is no number here. It is the record reader that takes an empty discount as 0
        // and reports an empty quantity.
        const std::optional<Money> v = ParseOrderNumber(QString::fromLatin1(c.text));
        if (c.value) {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, money(c.value));
        } else {
            EXPECT_FALSE(v.has_value());
        }
    }
    // "1.000" is the trap: it means one thousand, not one with three decimals.
    const OrderFile f = ParseOrderFile(kHeading + record("7891000100103", "1.000", "0", "12,5"));
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].quantity, money("1000"));
    EXPECT_EQ(f.records[0].unitValue(), money("12.5")) << "ValorCompra 0: ValorVenda is the unit value";
}

TEST(OrderFileReader, recordsThatCannotBeReadAreNamedByLineAndFieldAndNothingIsRead)
{
    // The quantity must be above zero, whereas a value may be zero but not negative.
    const struct {
        const char* name;
        QByteArray record;
        const char* problem;
    } cases[] = {
        {"fewer than twelve fields", "123;09/03/2026;ARZ-01;ARROZ", "Linha 3: o registro tem 4 campo(s); são necessários 12"},
        {"a quantity that is no number", record("7891000100103", "abc"),
         "Linha 3, campo Quantidade: \"abc\" não é um número"},
        {"no quantity", record("7891000100103", ""), "Linha 3, campo Quantidade: não informado"},
        {"a negative quantity", record("7891000100103", "-2"),
         "Linha 3, campo Quantidade: a quantidade deve ser maior que zero"},
        {"a purchase value with a decimal point", record("7891000100103", "2", "10.5"),
         "Linha 3, campo ValorCompra: \"10.5\" não é um número"},
        {"a negative sale value", record("7891000100103", "2", "1", "-4"),
         "Linha 3, campo ValorVenda: o valor não pode ser negativo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderFile f = ParseOrderFile(kHeading + record() + "\r\n" + c.record + "\r\n" + record() + "\r\n");
        EXPECT_FALSE(f.ok());
        // The whole list is compared: one fault gives exactly one message, with no further ones
        // following from it.
        EXPECT_EQ(f.problems, QStringList{QString::fromUtf8(c.problem)});
        EXPECT_TRUE(f.records.empty()) << "no half file";
    }
}

TEST(OrderFileReader, readsUtf8WithOrWithoutItsMarkAndWindows1252)
{
    // The literals are split before CAR because a hex escape takes in as many hex digits as
    // follow, and C and A are hex digits. The bytes C7 DA are not valid UTF-8, which is how the
    // Windows-1252 file can be told apart.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", kHeading + record("7891000100103", "1", "1", "1", "A\xC3\x87\xC3\x9A" "CAR CRISTAL")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kHeading + record("7891000100103", "1", "1", "1", "A\xC3\x87\xC3\x9A" "CAR CRISTAL")},
        {"Windows-1252", kHeading + record("7891000100103", "1", "1", "1", "A\xC7\xDA" "CAR CRISTAL")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderFile f = ParseOrderFile(c.bytes);
        ASSERT_EQ(f.records.size(), 1u);
        EXPECT_EQ(f.records[0].text(OrderFileField::Descricao), QStringLiteral("AÇÚCAR CRISTAL"));
    }
}

TEST(OrderFileReader, aFileOfAHundredThousandRecordsIsReadWhole)
{
    QByteArray bytes = kHeading;
    // A record here takes at most 96 bytes with its line end and the heading 101, so 110 a line is
    // enough to build the file without reallocating.
    bytes.reserve(100001 * 110);
    for (int i = 0; i < 100000; ++i)
        bytes += line({"99", "09/03/2026", "C" + QByteArray::number(i), "PRODUTO " + QByteArray::number(i),
                       QByteArray::number(7890000000000LL + i), "22021000", "1", "UN", "1.234,56", "2.000,00", "0,00",
                       "1.234,56"}) +
                 "\r\n";
    const QString path = TestEnv::newDir(QStringLiteral("orderfile")) + QStringLiteral("/order100k.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed by hand because the object is still in scope when ReadOrderFile opens the path; bytes
    // left in its buffer would be missing from the read.
    file.close();
    const OrderFile f = ReadOrderFile(path);
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(f.records.size(), 100000u);
    // The codes count from 0, so the hundred-thousandth record is C99999.
    EXPECT_EQ(f.records.back().text(OrderFileField::Codigo), QStringLiteral("C99999"));
    EXPECT_EQ(f.records.back().purchaseValue, money("1234.56"));

    // A file that cannot be opened is reported in error, apart from the problems list kept for
    // records, and ok() is false for either.
    const OrderFile missing = ReadOrderFile(path + QStringLiteral(".nada"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.startsWith(QStringLiteral("Não foi possível abrir o arquivo"))) << missing.error.toStdString();
}

} // namespace
