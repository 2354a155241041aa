// The purchase invoice's printed form read back from its PDF: the supplier, the key
// as text and as a bar code, the totals and the items; and its text rules.
#include "purchasing/tests/PurchaseFixture.h"

#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/DriveBuyReport.h"

#include <gtest/gtest.h>

using namespace purchasetest;

namespace {

// Adds nothing to the fixture. The separate name gives these tests a suite of their own, and each
// of them still runs on a fresh copy of the purchase shop.
class PurchasePrintTest : public PurchaseFixture
{
};

TEST_F(PurchasePrintTest, thePrintedFormShowsTheKeyTheSupplierItemsAndTotals)
{
    // With IssuerKind::Third, newInvoice keys the supplier and writes model 55, series 1, number
    // 4321 and the key built from that number.
    newInvoice(kPurchase, kPaulista, kCash, IssuerKind::Third, 4321);
    // The second figure is the total of the line, not a unit price, so the two items add up to the
    // 80,00 looked for below.
    ASSERT_TRUE(addItem(kRice, "2", "50.00").ok());
    ASSERT_TRUE(addItem(kBeans, "3", "30.00").ok());
    const Outcome saved = post();
    ASSERT_TRUE(saved.ok()) << saved.text().toStdString();
    const int id = invoiceId();
    // The same number gives the same 44 digits, so this is also the key that newInvoice typed.
    const QString key = ValidNfeKey(4321);
    // These columns are written straight to the table, past the open dataset. The report reads the
    // module's data, so reload() has to follow before the report is built.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :K, DVB_NUMBERPROT = '135200000000001', "
                        "DVB_OBS = 'ENTREGA NO DEPOSITO' WHERE DVB_ID = :ID"),
         {{QStringLiteral("K"), key}, {QStringLiteral("ID"), id}});
    reload(id);

    DriveBuyReport report(*dm);
    const QString pdf = TestEnv::newDir(QStringLiteral("compra")) + QStringLiteral("/compra.pdf");
    RenderReportPdf(report.report(), pdf);
    const PdfText text = ReadPdfText(pdf);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    const QString all = text.allLines().join(QLatin1Char('\n'));
    // The printed key is cut into groups of four joined by dots: 44 digits make 11 groups,
    // beginning 3524.0111.2223.
    QString grouped;
    for (int i = 0; i < key.size(); i += 4)
        grouped += (i ? QStringLiteral(".") : QString()) + key.mid(i, 4);
    EXPECT_TRUE(all.contains(grouped)) << all.toStdString();
    // The sequence matters. The 80,00 is sought between the tax heading and the product heading,
    // so it has to be the invoice's total, while 50,00 and 30,00 must follow among the items.
    EXPECT_TRUE(text.inOrder({QStringLiteral("DANFE"), QStringLiteral("0 - Entrada"), QStringLiteral("N. 000.004.321"),
                              QStringLiteral("135200000000001"), QStringLiteral("DESTINÁRIO / REMETENTE"),
                              QStringLiteral("CÁLCULO DO IMPOSTO"), QStringLiteral("80,00"),
                              QStringLiteral("DADOS DO PRODUTO/SERVIÇO"), QStringLiteral("50,00"), QStringLiteral("30,00"),
                              QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), QStringLiteral("ENTREGA NO DEPOSITO")}))
        << all.toStdString();
    // The name comes from the table instead of being repeated here, and is trimmed so that padding
    // in the column cannot spoil the search.
    const QString supplier = value(QStringLiteral("SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :S"),
                                   {{QStringLiteral("S"), int(kPaulista)}}).toString().trimmed();
    EXPECT_TRUE(all.contains(supplier)) << all.toStdString();
    QString error;
    // The bar code holds the key without the dots. Comparing the whole list also fails on a second
    // code.
    EXPECT_EQ(DecodePdfBarcodes(pdf, 1, &error), QStringList{QStringLiteral("CODE-128:") + key}) << error.toStdString();
}

TEST(PurchasePrintTexts, registrationsDocumentsAndTheIssuersLines)
{
    // The first argument decides: 0 prints ISENTO even though a number is given, 1 prints the
    // number in groups of three.
    EXPECT_EQ(BuyReportStateRegistrationText(0, QStringLiteral("110042490114"), QStringLiteral("SP")), QStringLiteral("ISENTO"));
    EXPECT_EQ(BuyReportStateRegistrationText(1, QStringLiteral("110042490114"), QStringLiteral("SP")),
              QStringLiteral("110.042.490.114"));
    // Here the first argument picks the mask, 1 for the 14-digit document and 0 for the 11-digit
    // one.
    EXPECT_EQ(BuyReportDocumentText(1, QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(BuyReportDocumentText(0, QStringLiteral("12345678909")), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(BuyReportAddressText(QStringLiteral("RUA A"), QStringLiteral("10"), QStringLiteral("CENTRO")),
              QStringLiteral("RUA A, 10 - CENTRO"));
    EXPECT_EQ(BuyReportCityText(QStringLiteral("01001000"), QStringLiteral("SAO PAULO"), QStringLiteral("SP")),
              QStringLiteral("CEP:01001-000 - SAO PAULO - SP"));
    EXPECT_EQ(BuyReportPhoneText(QStringLiteral("1133334444")), QStringLiteral("Fone:(11)3333-4444"));
    EXPECT_EQ(BuyReportPhoneText(QString()), QString()) << "no telephone, no line";
}

} // namespace
