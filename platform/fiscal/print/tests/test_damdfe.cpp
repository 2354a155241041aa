// The DAMDFE drawn from a stored mdfeProc, read back from the PDF as a person reads
// the paper (issuer, key, protocol, vehicle, drivers, totals, the carried NF-e by
// unloading city, the homologation mark), its bar codes decoded from the page, and
// the manifests it refuses to print.

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/DamdfeReport.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// The manifest as the authority's answer wraps it.
QByteArray MdfeProc(const MdfeDocument& d, const QString& cStat = QStringLiteral("100"), QString key = {})
{
    // An XML declaration is allowed only at the very start of a document, so it has to go before
    // the manifest is put inside the wrapper. The 2 added to the position skips the "?>" itself.
    QByteArray mdfe = d.toXml();
    if (mdfe.startsWith("<?xml"))
        mdfe = mdfe.mid(mdfe.indexOf("?>") + 2);
    // An empty key stands for the manifest's own, which makes a matching protocol; a caller passes
    // another key to get a protocol that belongs to a different manifest.
    if (key.isEmpty())
        key = d.key().digits();
    // The environment is copied from the manifest, so a test that changes tpAmb must do so before
    // calling this. The reason text stays "Autorizado o uso do MDF-e" whatever cStat is given, so
    // a refusal in the tests cannot come from the wording.
    return "<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">" + mdfe
           + "<protMDFe versao=\"3.00\"><infProt><tpAmb>" + QByteArray::number(d.ide.tpAmb)
           + "</tpAmb><verAplic>SIM</verAplic><chMDFe>" + key.toLatin1()
           + "</chMDFe><dhRecbto>2024-03-16T09:00:05-03:00</dhRecbto><nProt>935240000123456</nProt>"
             "<digVal>AAAA</digVal><cStat>" + cStat.toLatin1()
           + "</cStat><xMotivo>Autorizado o uso do MDF-e</xMotivo></infProt></protMDFe></mdfeProc>";
}

// Prints through the public output function, reads the PDF back into text and returns its path, so
// that the bar codes can be decoded from the same file. The checks inside are not fatal: a caller
// must assert the page count before it indexes the pages.
QString Render(const QByteArray& xml, PdfText* text)
{
    const QString pdf = TestEnv::newDir(QStringLiteral("damdfe")) + QStringLiteral("/damdfe.pdf");
    EXPECT_TRUE(PrintDamdfe(xml, {.device = ReportDevice::Pdf, .fileName = pdf}));
    *text = ReadPdfText(pdf);
    EXPECT_TRUE(text->error.isEmpty()) << text->error.toStdString();
    return pdf;
}

TEST(DamdfeTest, theManifestShowsIssuerKeyProtocolVehicleDriversTotalsAndCarriedDocuments)
{
    // The three documents are spread over two unloading cities, two in the first and one in the
    // second, which is why the city name is expected again before each key.
    const MdfeDocument d = TestDocuments::mdfe(3);
    const QString key = d.key().digits();
    PdfText text;
    const QString pdf = Render(MdfeProc(d), &text);
    // Fatal on purpose, because pages[0] is read further down and would be out of range if the PDF
    // could not be read.
    ASSERT_EQ(text.pageCount(), 1);
    const MdfeDocument::UnloadingCity& first = d.unloading.at(0);
    const MdfeDocument::UnloadingCity& second = d.unloading.at(1);
    // The expected texts must come one after the other, so this checks the layout's order as well
    // as its content. The amounts and the bar codes are checked apart from it.
    EXPECT_TRUE(text.inOrder({QStringLiteral("COMERCIAL TIVRA & FILHOS LTDA"), QStringLiteral("DAMDFE"),
                              QStringLiteral("11.222.333/0001-81"), QStringLiteral("RUA DAS FLORES, 100, SALA 2, CENTRO"),
                              QStringLiteral("SÃO PAULO - SP CEP 01001-000 Fone: 1133334444"),
                              QStringLiteral("RODOVIÁRIO DE CARGA"), GroupedAccessKey(key),
                              QStringLiteral("935240000123456 - 16/03/2024 09:00:05"), QStringLiteral("SP > PR > SC"),
                              QStringLiteral("ABC1D23"), QStringLiteral("529.982.247-25"), QStringLiteral("JOÃO MOTORISTA"),
                              QStringLiteral("JOSÉ PROPRIETÁRIO"), QStringLiteral("MARIA CONDUTORA"),
                              QStringLiteral("DOCUMENTOS VINCULADOS"),
                              QStringLiteral("FLORIANÓPOLIS ") + GroupedAccessKey(first.nfes.at(0).chNFe),
                              QStringLiteral("FLORIANÓPOLIS ") + GroupedAccessKey(first.nfes.at(1).chNFe),
                              QStringLiteral("JOINVILLE ") + GroupedAccessKey(second.nfes.at(0).chNFe),
                              QStringLiteral("Entrega em horário comercial"),
                              QStringLiteral("MDF-e EMITIDO EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")}))
        << text.allLines().join(QLatin1Char('\n')).toStdString();
    // Totals: three documents, 3,703.71 of cargo (1234.56 + 1234.57 + 1234.58), 4,500.75 kg.
    EXPECT_TRUE(text.pages[0].contains(QStringLiteral("3.703,71"))) << text.allLines().join(QLatin1Char('\n')).toStdString();
    // The weight is printed with four decimals, unlike the cargo value with its two.
    EXPECT_TRUE(text.pages[0].contains(QStringLiteral("4.500,7500")));
    QString error;
    QStringList codes = DecodePdfBarcodes(pdf, 1, &error);
    // Sorting frees the comparison from the order in which the decoder finds the codes;
    // "CODE-128:" then comes before "QR-Code:", as in the expected list.
    codes.sort();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("CODE-128:") + key, QStringLiteral("QR-Code:") + d.qrCodeText()}))
        << error.toStdString();
}

TEST(DamdfeTest, manyDocumentsRunOnAndProductionCarriesNoMark)
{
    // Ninety documents are enough to push the list past the first page, which the assertion on the
    // page count confirms before the contents are looked at.
    MdfeDocument d = TestDocuments::mdfe(90);
    // Set before MdfeProc is called, so the manifest and its protocol both say production.
    d.ide.tpAmb = 1;
    PdfText text;
    Render(MdfeProc(d), &text);
    ASSERT_GE(text.pageCount(), 2);
    const QString all = text.allLines().join(QLatin1Char('\n'));
    // The last document of the second city is the end of the list; finding its key shows that the
    // continuation reached it.
    EXPECT_TRUE(all.contains(GroupedAccessKey(d.unloading.at(1).nfes.last().chNFe)));
    EXPECT_FALSE(all.contains(QStringLiteral("SEM VALOR FISCAL")));
}

TEST(DamdfeTest, aManifestNotAuthorisedForItsKeyIsRefused)
{
    const MdfeDocument d = TestDocuments::mdfe(2);
    // The key of a second manifest, used to build a protocol that is authorised with status 100
    // but names a different key. Its message must quote that foreign key, not the manifest's own.
    const QString other = TestDocuments::mdfe(2, QStringLiteral("11222333000181"), 77).key().digits();
    // A manifest with no protocol at all gets the same message as one with a refusing status; only
    // a protocol of another key has its own message.
    const struct {
        const char* name;
        QByteArray xml;
        QString message;
    } cases[] = {
        {"rejected", MdfeProc(d, QStringLiteral("204")),
         QStringLiteral("O MDF-e não está autorizado pela SEFAZ; o DAMDFE não pode ser impresso.")},
        {"denied", MdfeProc(d, QStringLiteral("301")),
         QStringLiteral("O MDF-e não está autorizado pela SEFAZ; o DAMDFE não pode ser impresso.")},
        {"without its protocol", d.toXml(),
         QStringLiteral("O MDF-e não está autorizado pela SEFAZ; o DAMDFE não pode ser impresso.")},
        {"another manifest's protocol", MdfeProc(d, QStringLiteral("100"), other),
         QStringLiteral("O protocolo é de outro MDF-e (chave %1).").arg(other)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Building the report is enough to be refused; nothing is sent to a device in this
            // test.
            DamdfeReport r(c.xml);
            ADD_FAILURE() << "printed";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

} // namespace
