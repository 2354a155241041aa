// Shelf labels on an ordinary printer: each sheet layout rendered to PDF, its texts
// read back and its bar codes decoded from the page.
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/ShelfLabelSheets.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Four labels chosen for their differences: two 13-digit bar codes and two short ones, and fiscal
// codes of two, one, three and five digits, which show the padding to five places (12 becomes
// 00012).
std::vector<ShelfLabel> labels()
{
    std::vector<ShelfLabel> out;
    // The columns are description, bar code, price and fiscal code. Prices are finished text,
    // printed as given.
    const char* rows[][4] = {{"ARROZ TIPO 1 5KG", "7891234567895", "25,90", "12"},
                             {"FEIJAO CARIOCA 1KG", "4321", "8,49", "7"},
                             {"CAFE TORRADO 500G", "7896543210982", "1.234,50", "123"},
                             {"LEITE INTEGRAL 1L", "98765", "4,99", "45678"}};
    for (const auto& r : rows) {
        ShelfLabel l;
        l.description = QString::fromLatin1(r[0]);
        l.barcode = QString::fromLatin1(r[1]);
        l.price = QString::fromLatin1(r[2]);
        l.fiscalCode = QString::fromLatin1(r[3]);
        l.tradeName = QStringLiteral("MERCADO BOA VISTA");
        out.push_back(l);
    }
    return out;
}

TEST(ShelfLabelSheets, EachLayoutPrintsItsTextsAndBarCodesThatReadBack)
{
    // texts must appear in the order written, absent nowhere in the document, and codes is the
    // full set of bar codes, so the empty set of layout 2 means that none may be found. Layout 0
    // prints CODE-128 throughout; layouts 1 and 3 use EAN-13 for the 13-digit codes and CODE-93
    // for the short ones, and show no price even when withPrice is true.
    const struct {
        const char* layout;
        bool withPrice;
        QStringList texts;
        QStringList absent;
        QSet<QString> codes;
    } cases[] = {
        {"0", true, {"Preço R$", "25,90", "1.234,50", "C.Fiscal: 00012", "C.Fiscal: 45678", "MERCADO BOA VISTA"}, {},
         {"CODE-128:7891234567895", "CODE-128:4321", "CODE-128:7896543210982", "CODE-128:98765"}},
        {"0", false, {"ARROZ TIPO 1 5KG", "C.Fiscal: 00007"}, {"Preço R$", "25,90"}, {"CODE-128:7891234567895", "CODE-128:4321", "CODE-128:7896543210982", "CODE-128:98765"}},
        {"1", true, {"FEIJAO CARIOCA 1KG", "C.Fiscal: 00123", "MERCADO BOA VISTA"}, {"25,90"},
         {"EAN-13:7891234567895", "CODE-93:4321", "EAN-13:7896543210982", "CODE-93:98765"}},
        {"2", true, {"7891234567895 ARROZ TIPO 1 5KG", "25,90", "98765 LEITE INTEGRAL 1L", "4,99"}, {"C.Fiscal"}, {}},
        {"3", true, {"CAFE TORRADO 500G", "C.Fiscal: 45678"}, {"Preço"},
         {"EAN-13:7891234567895", "CODE-93:4321", "EAN-13:7896543210982", "CODE-93:98765"}},
    };
    // Numbers the PDF files, since layout 0 comes up twice.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        auto sheet = BuildShelfLabelSheet(QString::fromLatin1(c.layout), c.withPrice, labels());
        // This has to stop the test, because the report pointer is followed just below.
        ASSERT_TRUE(sheet.ok()) << qPrintable(sheet.text());
        const QString path = TestEnv::newDir(QStringLiteral("sheet")) + QStringLiteral("/sheet%1.pdf").arg(++n);
        RenderReportPdf(*sheet.value.report, path);
        const PdfText pdf = ReadPdfText(path);
        const QString all = pdf.allLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(pdf.inOrder(c.texts)) << qPrintable(all);
        for (const QString& t : c.absent)
            EXPECT_FALSE(all.contains(t)) << qPrintable(t);
        QString error;
        const QStringList read = DecodePdfBarcodes(path, 1, &error);
        // Checked first, so that a decoder that could not run is not mistaken for a sheet without
        // bar codes.
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        // Compared as sets: the position of a code on the page does not matter.
        EXPECT_EQ(QSet<QString>(read.begin(), read.end()), c.codes);
    }
    // A layout that does not exist and an empty list of labels are both refused instead of giving
    // a blank sheet.
    EXPECT_TRUE(BuildShelfLabelSheet(QStringLiteral("4"), true, labels()).refused());
    EXPECT_TRUE(BuildShelfLabelSheet(QStringLiteral("0"), true, {}).refused());
}

TEST(ShelfLabelSheets, PriceTableListsEveryLabelRowUnderItsHeading)
{
    std::vector<ShelfLabel> rows = labels();
    rows.push_back(rows[0]); // a product ticked for two labels is listed twice
    for (ShelfLabel& l : rows) {
        // The fiscal code doubles as the product id, so the printed rows start with 12 and 7. The
        // other columns are the same on each row.
        l.productId = int(l.fiscalCode.toInt());
        l.unit = QStringLiteral("UN");
        l.discountType = QStringLiteral("%");
        l.discount = QStringLiteral("5,00");
        l.stock = QStringLiteral("1.500,00");
        l.figure = QStringLiteral("1");
    }
    const ShelfLabelSheet sheet = BuildPriceTableReport(rows, {QStringLiteral("MERCADO BOA VISTA"), QStringLiteral("(11)3333-4444"),
                                                               QStringLiteral("(11)99999-8888")});
    const QString path = TestEnv::newDir(QStringLiteral("table")) + QStringLiteral("/table.pdf");
    RenderReportPdf(*sheet.report, path);
    const PdfText pdf = ReadPdfText(path);
    // The rice row is expected before and after the beans. As the texts are sought in order, the
    // second find can only be the copy added at the end of the list.
    EXPECT_TRUE(pdf.inOrder({"Tabela de Preço(s)", "Página 1 de 1", "MERCADO BOA VISTA", "Fone: (11)3333-4444 Celular: (11)99999-8888",
                             "Código EAN Descrição UND Dscto Em Descto Max. Venda Estoque Figura",
                             "12 7891234567895 ARROZ TIPO 1 5KG UN % 5,00 25,90 1.500,00 1",
                             "7 4321 FEIJAO CARIOCA 1KG UN % 5,00 8,49 1.500,00 1",
                             "12 7891234567895 ARROZ TIPO 1 5KG UN % 5,00 25,90 1.500,00 1"}))
        << qPrintable(pdf.allLines().join(QLatin1Char('\n')));
}

} // namespace
