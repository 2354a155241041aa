// The printed boleto: the texts of the slip read back from the PDF, the bars read by
// a bar-code reader equal to the bar code, the bank's logo from its folder or its name.

#include "core/bank/BoletoPage.h"
#include "core/bank/tests/BoletoSamples.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace {

// Each boleto gets its own number and value, 150.00 and then 161.11, so pages that were swapped or
// printed twice can be told apart.
std::vector<Boleto> boletosOf(const BoletoBank& bank, int count)
{
    std::vector<Boleto> out;
    for (int i = 0; i < count; ++i) {
        BoletoTitle t = SampleTitle(200 + i, 1);
        t.total = Money::fromScaled(15000 + i * 1111, 2);
        out.push_back(BuildBoleto(bank, t).value);
    }
    return out;
}

} // namespace

TEST(BoletoPrint, BarsReadBackAsTheBarCodeForEachBank)
{
    const QString folder = TestEnv::newDir(QStringLiteral("Boleto"));
    for (int bank : {1, 104, 756}) {
        const BoletoBank b = SampleBank(bank);
        const std::vector<Boleto> boletos = boletosOf(b, 2);
        // The empty folder name means no logo, so the bank's name has to be found among the texts
        // below.
        BoletoPrint print(b, boletos, QString());
        const QString pdf = QDir(folder).filePath(BoletoPdfName(boletos[0]));
        RenderReportPdf(print.report(), pdf);

        const PdfText text = ReadPdfText(pdf);
        ASSERT_TRUE(text.error.isEmpty()) << qPrintable(text.error);
        // One page for each boleto. This is an ASSERT because the loop indexes the pages.
        ASSERT_EQ(text.pageCount(), 2) << bank;
        for (int page = 1; page <= 2; ++page) {
            // Pages count from 1 and the vector from 0.
            const Boleto& boleto = boletos[size_t(page - 1)];
            QString error;
            const QStringList codes = DecodePdfBarcodes(pdf, page, &error);
            ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
            // Comparing whole lists also demands that the page holds exactly one bar code. The
            // prefix is the symbology reported by the reader, Interleaved 2 of 5, which codes
            // digits in pairs and so suits the 44 of a boleto.
            EXPECT_EQ(codes, QStringList{QStringLiteral("I2/5:") + boleto.barCode}) << bank << " page " << page;
            const QString all = text.pages[page - 1];
            // The line may stand as a text line of its own or inside a longer run of the page's
            // text; either will do.
            EXPECT_TRUE(text.lines(page).contains(boleto.digitableLine) || all.contains(boleto.digitableLine))
                << bank << qPrintable(boleto.digitableLine);
            EXPECT_TRUE(text.inOrder({QStringLiteral("Recibo do Pagador"), QStringLiteral("Local de Pagamento"),
                                      QStringLiteral("Ficha de Compensação")}));
            for (const QString& expected : {b.bankName, BankCodeText(b.profile), boleto.ourNumberText,
                                            QStringLiteral("PAGAVEL EM QUALQUER AGENCIA BANCÁRIA ATÉ O VECIMENTO"),
                                            QStringLiteral("MARIA DA SILVA - 111.444.777-35"),
                                            QStringLiteral("AV BRASIL, 20 - JARDIM"), QStringLiteral("01.310-100-SAO PAULO-SP"),
                                            QStringLiteral("LOJA EXEMPLO LTDA - 11.222.333/0001-81"),
                                            QStringLiteral("NOTAS FISCAIS: 10 / 11"), QStringLiteral("01/04/2026")})
                EXPECT_TRUE(all.contains(expected)) << bank << " lacks " << qPrintable(expected);
        }
        // The value of the second boleto, 15000 + 1111 cents, must be on the second page.
        EXPECT_TRUE(text.pages[1].contains(QStringLiteral("161,11")));
    }
    // A failed ASSERT leaves the test before this point, so the PDF then stays in the folder.
    QDir(folder).removeRecursively();
}

TEST(BoletoPrint, LogoFromTheBankFolderInPlaceOfTheName)
{
    const QString root = TestEnv::newDir(QStringLiteral("Bancos"));
    QImage logo(120, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    // The picture is found by the bank's number as its file name.
    ASSERT_TRUE(logo.save(QDir(root).filePath(QStringLiteral("104.png"))));
    const BoletoBank caixa = SampleBank(104);
    BoletoPrint withLogo(caixa, boletosOf(caixa, 1), root);
    EXPECT_EQ(QFileInfo(withLogo.logoFile()).fileName(), "104.png");
    const QString pdf = QDir(root).filePath(QStringLiteral("logo.pdf"));
    RenderReportPdf(withLogo.report(), pdf);
    EXPECT_EQ(ListPdfImages(pdf).size(), 2u); // receipt and slip
    // The logo replaces the name, so the name may not be printed beside it.
    EXPECT_FALSE(ReadPdfText(pdf).pages.value(0).contains(QStringLiteral("Caixa Economica Federal")));

    // No picture for bank 756 in the folder: its name is printed.
    const BoletoBank sicoob = SampleBank(756);
    // The same folder is used again: it has a picture, but for bank 104, which must not be taken
    // for another bank.
    BoletoPrint withoutLogo(sicoob, boletosOf(sicoob, 1), root);
    EXPECT_TRUE(withoutLogo.logoFile().isEmpty());
    // Written under another name, so the PDF with the logo is not overwritten.
    RenderReportPdf(withoutLogo.report(), pdf + QStringLiteral("2"));
    EXPECT_TRUE(ListPdfImages(pdf + QStringLiteral("2")).empty());
    QDir(root).removeRecursively();
}
