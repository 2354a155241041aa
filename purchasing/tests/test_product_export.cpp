// The product export: the order file of the day under CSV with its heading, the
// highest active cost, whole quantities, amounts with the thousands point, texts
// that cannot shift the columns, the folder cleared only once confirmed.
#include "purchasing/OrderFileReader.h"
#include "purchasing/ProductExport.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

namespace {

using namespace purchasetest;

// Runs the export against a fresh program folder and compares the written file byte by byte, then
// feeds an export to the order file reader. ExportProductList is called with a confirmation flag:
// without it the call only asks, with it the folder is cleared and the file written. Costs come
// from PRICEPRODUCT in the database, while stock and sale price come from the list passed in. The
// second test ties writer and reader together, so a change of format on one side alone shows up
// there.
class ProductExportTest : public PurchaseFixture
{
protected:
    QString programDir = TestEnv::newDir(QStringLiteral("export"));
    // A file that cannot be opened reads as empty, so the comparison in the test fails instead of
    // the helper.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bar code is 789 followed by the id, so product 1 shows as 7891 in the expected lines.
    static ExportProduct item(int id, const char* description, const char* stock, const char* price)
    {
        return {id, QString::fromUtf8(description), QStringLiteral("789%1").arg(id), QStringLiteral("10063021"), QStringLiteral("UN"),
                money(stock), money(price)};
    }
};

TEST_F(ProductExportTest, WritesTheDaysOrderFileWithEveryListedProduct)
{
    // Product 1 has active costs of 10.5 and 12.25 and an inactive one of 99, so its line must
    // show 12,25. Products 2 and 3 have no cost row and show 0,00.
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_STATUS) VALUES (1, 1, 10.5, 'A')"));
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_STATUS) VALUES (2, 1, 12.25, 'A')"));
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_STATUS) VALUES (3, 1, 99, 'I')"));
    const QString folder = ProductExportFolder(programDir);
    QDir().mkpath(folder);
    // Two of these carry extensions named in the question and must go; keep.csv does not and must
    // survive.
    for (const char* name : {"old.xml", "keep.csv", "00010326.TXT"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Each list entry aims at one rule: separators and line breaks inside a text, a fraction in
    // stock with a price above a thousand, and a negative stock.
    const std::vector<ExportProduct> list = {item(1, "ARROZ; TIPO\t1\n5KG", "3", "2.50"), item(2, "FEIJÃO", "2.75", "1234.5"),
                                             item(3, "SACOLA", "-1.5", "3")};
    // A day and a month below ten show the zero padding and the day-month order in the file name
    // and both date columns.
    const QDate day(2026, 3, 5);

    const Outcome asked = ExportProductList(db, programDir, list, day, false);
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.message, ProductExportQuestion(folder));
    EXPECT_TRUE(asked.message.contains(QStringLiteral(".xml, .pdf, .TXT, .zip e .fbk")));
    // Asking must leave the folder as it was.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/old.xml")));

    const Outcome done = ExportProductList(db, programDir, list, day, true);
    ASSERT_TRUE(done.ok()) << qPrintable(done.text());
    EXPECT_EQ(done.message, folder + QStringLiteral("/0005032026.TXT"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("0005032026.TXT"), QStringLiteral("keep.csv")}));
    const QList<QByteArray> lines = read(done.message).split('\n');
    // Heading, three products and the empty piece after the final line break.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal;\r");
    // The semicolon, the tab and the line break each become one blank, which is why two blanks
    // follow ARROZ.
    EXPECT_EQ(lines[1], "05032026;05.03.2026;1;ARROZ  TIPO 1 5KG;7891;10063021;3;UN;12,25;2,50;0,00;7,50;\r");
    // The quantity is cut to 2, but the total uses the full stock: 2.75 x 1234.5 = 3394.875,
    // rounded to 3.394,88. The Ã is the single byte C3, not a UTF-8 pair.
    EXPECT_EQ(lines[2], "05032026;05.03.2026;2;FEIJ\xC3O;7892;10063021;2;UN;0,00;1.234,50;0,00;3.394,88;\r");
    // Cutting goes towards zero, so -1.5 becomes -1, while the total stays -1.5 x 3 = -4.50.
    EXPECT_EQ(lines[3], "05032026;05.03.2026;3;SACOLA;7893;10063021;-1;UN;0,00;3,00;0,00;-4,50;\r");
    EXPECT_EQ(lines[4], "");

    // A later export of the day replaces the file.
    ASSERT_TRUE(ExportProductList(db, programDir, {list[0]}, day, true).ok());
    // Two line breaks are the heading and one product, so nothing of the earlier four lines is
    // left.
    EXPECT_EQ(read(done.message).count('\n'), 2);
    // An empty list gives Nothing even when confirmed.
    EXPECT_EQ(ExportProductList(db, programDir, {}, day, true).kind, Outcome::Nothing);
}

// What another shop's order import reads back: the same products, quantities and
// prices, values of 1,000 and more and a description that held a ";" included.
TEST_F(ProductExportTest, TheOrderFileReaderTakesTheExportBack)
{
    // The stocks are whole numbers, so the cut in the quantity column loses nothing on the way
    // back.
    const std::vector<ExportProduct> list = {item(1, "ARROZ;TIPO 1", "1200", "1234.5"), item(2, "FEIJÃO", "3", "8.5")};
    const Outcome done = ExportProductList(db, programDir, list, QDate(2026, 3, 5), true);
    ASSERT_TRUE(done.ok());
    const OrderFile file = ReadOrderFile(done.message);
    ASSERT_TRUE(file.ok()) << qPrintable(file.error + file.problems.join(QLatin1Char('\n')));
    ASSERT_EQ(file.records.size(), 2u);
    const OrderFileRecord& rice = file.records[0];
    EXPECT_EQ(rice.text(OrderFileField::Codigo).toString(), QStringLiteral("1"));
    EXPECT_EQ(rice.text(OrderFileField::Descricao).toString(), QStringLiteral("ARROZ TIPO 1"));
    EXPECT_EQ(rice.text(OrderFileField::Ean).toString(), QStringLiteral("7891"));
    EXPECT_EQ(rice.quantity, money("1200"));
    EXPECT_EQ(rice.saleValue, money("1234.5"));
    EXPECT_EQ(rice.unitValue(), money("1234.5"));
    // 1200 x 1234.5 = 1,481,400, which the file holds with thousands points the reader has to
    // strip.
    EXPECT_EQ(rice.totalValue, money("1481400"));
    EXPECT_EQ(file.records[1].text(OrderFileField::Descricao).toString(), QStringLiteral("FEIJÃO"));
    EXPECT_EQ(file.records[1].quantity, money("3"));
    EXPECT_EQ(file.records[1].saleValue, money("8.5"));
}

} // namespace
