// The printed lists: page lengths and rules of the layout, the header once per page,
// page numbers, and the page and grand totals of the documents.
#include "core/search/SearchKinds.h"
#include "core/searchforms/SearchTextList.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/textprint/TextDocument.h"

#include <gtest/gtest.h>

namespace {

// Builds one column definition for CreateDataSet. Money columns get two decimal places and every
// other type none; size stays 0 for the types that need no length.
FieldDef field(const char* name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size;
    f.scale = type == FieldType::Money ? 2 : 0;
    return f;
}

// The match is case-sensitive, so "CIDADE" counts city names standing at the start of a line but
// not the "Cidade" of a heading.
int countStarting(const QStringList& lines, const QString& start)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
}

TEST(SearchTextList, HundredCitiesMakeTwoPagesOfSixtyNineAndThirtyOneRows)
{
    ClientDataSet rows;
    rows.CreateDataSet({field("Codigo", FieldType::Integer), field("Cidade", FieldType::String, 50),
                        field("Estado", FieldType::String, 2), field("Ibge", FieldType::Integer),
                        field("Receita Federal", FieldType::Integer)});
    // Ibge and Receita Federal stay unset in every row, so the last two columns print blank. That
    // is why the row check further down trims the line before comparing it.
    for (int i = 1; i <= 100; ++i) {
        rows.Append();
        rows.FieldByName("Codigo")->setAsInteger(i);
        rows.FieldByName("Cidade")->setAsString(QStringLiteral("CIDADE %1").arg(i));
        rows.FieldByName("Estado")->setAsString(QStringLiteral("PR"));
        rows.Post();
    }
    TextDocument doc;
    PrintSearchList(*FindSearchKind(skCity), rows, doc);

    ASSERT_EQ(doc.pageNumber(), 2);
    EXPECT_EQ(doc.orientation(), TextDocument::Orientation::Portrait);
    const QStringList first = doc.pageText(0);
    const QStringList second = doc.pageText(1);
    EXPECT_EQ(first[0], QStringLiteral("Listagem de Cidade(s)"));
    EXPECT_EQ(doc.pages()[0].lines[0].pointSize, 14);
    EXPECT_EQ(doc.pages()[0].lines[1].pointSize, 8);
    // Counted over both pages together: the title belongs to the first page alone, while the
    // column header is expected again on the second.
    EXPECT_EQ(countStarting(first + second, QStringLiteral("Listagem de Cidade(s)")), 1);
    const QString rule(80, QLatin1Char('-'));
    EXPECT_EQ(first[1], rule);
    EXPECT_EQ(first[2], QStringLiteral("Codigo    Cidade                              Estado    Ibge     Receita Federal"));
    EXPECT_EQ(first[3], rule);
    EXPECT_EQ(first[4].trimmed(), QStringLiteral("1         CIDADE 1                            PR"));
    // Each row starts with its code, so a line starting with the city name would mean that the
    // first column was lost or the row was broken in two.
    EXPECT_EQ(countStarting(first, QStringLiteral("CIDADE")), 0);
    // Five lines of the page are not rows: title, rule, column header, rule and the page number at
    // the foot. 69 rows therefore make a page of 74 lines.
    EXPECT_EQ(first.size() - 5, 69) << "rows of the first page";
    EXPECT_EQ(first.last(), QStringLiteral("Página 001"));
    EXPECT_EQ(second[0], rule);
    EXPECT_TRUE(second[1].startsWith(QStringLiteral("Codigo")));
    EXPECT_EQ(second[2], rule);
    // The first page ends with code 69, so the second must go on with 70, with no row lost or
    // repeated at the break.
    EXPECT_TRUE(second[3].startsWith(QStringLiteral("70 ")));
    // Three header lines, the closing rule and the page number are taken off. Codes 70 to 100 are
    // 31 rows.
    EXPECT_EQ(second.size() - 3 - 2, 31) << "rows of the second page";
    EXPECT_EQ(second[second.size() - 2], rule);
    EXPECT_EQ(second.last(), QStringLiteral("Página 002"));
}

TEST(SearchTextList, PurchaseInvoicesCarryPageAndGrandTotals)
{
    ClientDataSet rows;
    rows.CreateDataSet({field("Codigo", FieldType::Integer), field("Fornecedor", FieldType::String, 60),
                        field("NF-E", FieldType::Integer), field("Valor Total", FieldType::Money),
                        field("Situação", FieldType::String, 30), field("CNPJ/CPF", FieldType::String, 14),
                        field("Data Compra", FieldType::Date), field("Forma Pagto", FieldType::String, 50),
                        field("Empresa", FieldType::Integer)});
    for (int i = 1; i <= 50; ++i) {
        rows.Append();
        rows.FieldByName("Codigo")->setAsInteger(i);
        // The first 45 characters end with the blank after "QUE", so the column must cut the name
        // just before "CABE".
        rows.FieldByName("Fornecedor")->setAsString(QStringLiteral("FORNECEDOR COM UM NOME BEM MAIS LONGO DO QUE CABE %1").arg(i));
        // One currency unit is 10000 of these units: i = 1 gives 15000, printed as 1,50.
        rows.FieldByName("Valor Total")->setAsMoney(Money::fromUnits(i * 10000 + 5000)); // i + 0,50
        rows.FieldByName("Forma Pagto")->setAsString(QStringLiteral("BOLETO BANCARIO 30 60 90"));
        rows.FieldByName("Data Compra")->setAsDate(QDate(2026, 1, 2));
        rows.Post();
    }
    TextDocument doc;
    PrintSearchList(*FindSearchKind(skDriveBuy), rows, doc);
    ASSERT_EQ(doc.pageNumber(), 2);
    EXPECT_EQ(doc.orientation(), TextDocument::Orientation::Landscape);
    const QStringList first = doc.pageText(0);
    const QStringList second = doc.pageText(1);

    // Rows 1 to 46 on the first page: 1..46 + 46 x 0,50 = 1.104,00.
    EXPECT_EQ(first[first.size() - 2], QString(58, QLatin1Char(' ')) + QStringLiteral("Total: ") + QStringLiteral("    1.104,00"));
    EXPECT_EQ(first.last(), QStringLiteral("Página 001"));
    const QString row = first[4];
    EXPECT_EQ(row.mid(7, 45), QStringLiteral("FORNECEDOR COM UM NOME BEM MAIS LONGO DO QUE "));
    // The amount fills 12 places from column 65. The totals line up with it: 58 blanks and the 7
    // characters of "Total: " also end at column 65.
    EXPECT_EQ(row.mid(65, 12), QStringLiteral("        1,50"));
    EXPECT_EQ(row.mid(111, 10), QStringLiteral("02/01/2026"));
    EXPECT_EQ(row.mid(124, 16), QStringLiteral("BOLETO BANCARIO "));
    // Rows 47 to 50 on the last: 47,5 + 48,5 + 49,5 + 50,5 = 196,00; all 50: 1.300,00.
    EXPECT_EQ(second[second.size() - 2], QString(58, QLatin1Char(' ')) + QStringLiteral("Total: ") + QStringLiteral("      196,00"));
    // The grand total shares the line of the page number. "Pagina(002)" has 11 characters and is
    // filled up to 52; the 13 of "Total Geral: " bring the amount to column 65 again.
    EXPECT_EQ(second.last(), QStringLiteral("Pagina(002)") + QString(52 - 11, QLatin1Char(' ')) + QStringLiteral("Total Geral: ")
                                 + QStringLiteral("    1.300,00"));
}

TEST(SearchTextList, KindsWithoutALayoutPrintNothing)
{
    ClientDataSet rows;
    rows.CreateDataSet({field("Codigo", FieldType::Integer)});
    // One row is present, so an empty page can only come from the kind and not from an empty
    // dataset.
    rows.Append();
    rows.FieldByName("Codigo")->setAsInteger(1);
    rows.Post();
    for (int kind : {skDriveSalePeople, skPeoplePointSale, skPreSale, skDriveManifest}) {
        // A fresh document for each kind keeps the output of one from being counted against
        // another. An untouched document already reports one page, without lines.
        TextDocument doc;
        PrintSearchList(*FindSearchKind(kind), rows, doc);
        EXPECT_EQ(doc.pageNumber(), 1) << kind;
        EXPECT_TRUE(doc.pageText(0).isEmpty()) << kind;
    }
}

} // namespace
