// The printed correction letter drawn from its stored procEventoNFe, read back from
// the PDF, and the events it refuses to print as a letter.

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/print/CorrectionLetterReport.h"
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestEventFiles.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Empty until SetUpTestSuite fills it and empty again after TearDownTestSuite, so only the bodies
// of this fixture's tests may dereference it. One signer serves the whole suite instead of one
// being made for each test.
std::unique_ptr<TestSigner> signing;

class CorrectionLetterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("cce-signer"))); }
    static void TearDownTestSuite() { signing.reset(); }
};

// Initialised before main runs, so it must not depend on the signer, which does not exist yet at
// that time.
const QString kKey = TestDocuments::nfeKey(QStringLiteral("11222333000181"), 1234);

TEST_F(CorrectionLetterTest, theLetterShowsItsNfeIssuerSequenceProtocolCorrectionAndConditions)
{
    // Three repeats make a long correction, and trimmed() takes off the blank after the last one.
    // The end of the text can then be looked for on the page, which shows that the letter runs to
    // its last words.
    const QString correction =
        QStringLiteral("Onde se lê RUA A, leia-se RUA B, número 10, bairro Centro. ").repeated(3).trimmed();
    // The sequence number 2 given here is the one that opens the expected line "2 16/03/2024
    // 09:00:00 ..." below.
    const QByteArray xml = TestEventFiles::correctionLetter(signing->certificate, kKey, 2, correction);
    const QString pdf = TestEnv::newDir(QStringLiteral("cce")) + QStringLiteral("/2_CCE.PDF");
    ASSERT_TRUE(PrintCorrectionLetter(xml, {.device = ReportDevice::Pdf, .fileName = pdf}, QStringLiteral("EMPRESA TESTE LTDA")));
    const PdfText text = ReadPdfText(pdf);
    ASSERT_EQ(text.pageCount(), 1) << text.error.toStdString();
    QString grouped;
    // The 44 digits give 11 groups of four, with a blank before each group but the first. The loop
    // builds the text itself, so the expectation does not rest on GroupedAccessKey.
    for (int i = 0; i < 44; i += 4)
        grouped += (i ? QStringLiteral(" ") : QString()) + kKey.mid(i, 4);
    EXPECT_TRUE(text.inOrder({QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"), grouped,
                              QStringLiteral("EMPRESA TESTE LTDA - 11.222.333/0001-81"), QStringLiteral("SEQUÊNCIA DO EVENTO"),
                              QStringLiteral("2 16/03/2024 09:00:00 135240000999902 16/03/2024 09:00:05"),
                              QStringLiteral("135 - Evento registrado e vinculado a NF-e"), QStringLiteral("CORREÇÃO"),
                              QStringLiteral("Onde se lê RUA A, leia-se RUA B"), QStringLiteral("CONDIÇÕES DE USO"),
                              QStringLiteral("A Carta de Correcao e disciplinada"), QStringLiteral("a data de emissao ou de saida.")}))
        << text.allLines().join(QLatin1Char('\n')).toStdString();
    // Nothing of the correction is cut: its last words are there.
    EXPECT_TRUE(text.pages[0].contains(QStringLiteral("número 10, bairro Centro.")));
    // The whole list is compared, so a second code on the page would fail the test as well as a
    // missing or wrong one.
    QString error;
    EXPECT_EQ(DecodePdfBarcodes(pdf, 1, &error), QStringList{QStringLiteral("CODE-128:") + kKey}) << error.toStdString();
}

TEST_F(CorrectionLetterTest, anEventThatIsNoRegisteredLetterIsRefused)
{
    // A valid letter is the base of the three cases, each changed in one respect, so that the
    // refusal can only come from that change.
    const QByteArray letter = TestEventFiles::correctionLetter(signing->certificate, kKey, 1, QStringLiteral("Correcao do endereco"));
    QByteArray unregistered = letter;
    unregistered.replace("<cStat>135</cStat>", "<cStat>573</cStat>");
    // Two cuts leave the event alone: the first drops the authority's answer and what follows it,
    // the second the wrapper's opening. The search for "<evento" cannot stop at the wrapper's own
    // tag, where other letters follow the "<".
    QByteArray bare = letter.left(letter.indexOf("<retEvento"));
    bare = bare.mid(bare.indexOf("<evento"));
    const struct {
        const char* name;
        QByteArray xml;
        QString message;
    } cases[] = {
        {"not registered", unregistered, QStringLiteral("A carta de correção não foi registrada pela SEFAZ.")},
        {"without the answer", bare, QStringLiteral("A carta de correção não foi registrada pela SEFAZ.")},
        {"a cancellation", QByteArray(letter).replace("<tpEvento>110110</tpEvento>", "<tpEvento>110111</tpEvento>"),
         QStringLiteral("O evento não é uma carta de correção.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CorrectionLetterReport r(c.xml);
            // Reached only when the constructor did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "printed";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

} // namespace
