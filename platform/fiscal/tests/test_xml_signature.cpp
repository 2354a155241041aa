// Enveloped signatures over infNFe, infEvento and infInut: what we sign verifies
// with our verifier and with the xmlsec1 tool, the bytes around the signature are
// the input's, and any change to a signed part, a moved signature or a duplicated
// Id is refused.
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Signs three kinds of document with a certificate from a test authority and checks the result
// with XmlSignatureVerifier and, for the plain round trip, with the xmlsec1 tool. The refusal
// tests start from a good signature and break one thing, or keep the signature and change the
// signer's validity or the trusted authorities. A verifier made without authorities checks the
// signature alone, and one given a CA certificate also checks the signer's chain and dates. The
// suite shares one TestSigner, which supplies the certificate, the authority and the working
// directory.
const QByteArray kNfe =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35240111222333000181550010000000011123456780\" "
    "versao=\"4.00\"><ide><cUF>35</cUF><natOp>VENDA DE MERCADORIA &amp; SERVIÇO</natOp></ide>"
    "<emit><CNPJ>11222333000181</CNPJ><xNome>EMPRESA TESTE LTDA</xNome></emit></infNFe></NFe>";
// The samples hold no line breaks, and they have to stay that way: the first test looks for '\n'
// in the whole signed text, not just in the signature.
const QByteArray kEvento =
    "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento "
    "Id=\"ID1101113524011122233300018155001000000001112345678001\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
    "<CNPJ>11222333000181</CNPJ></infEvento></evento>";
const QByteArray kInut =
    "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
    "Id=\"ID35241122233300018155001000000010000000010\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ></infInut>"
    "</inutNFe>";

class XmlSignatureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("signature")));
        dir = signing->dir;
    }
    static void TearDownTestSuite() { signing.reset(); }

    // A copy of the signer's directory, where the first test writes the files the external tool
    // reads.
    static QString dir;
    static std::unique_ptr<TestSigner> signing;
};

QString XmlSignatureTest::dir;
std::unique_ptr<TestSigner> XmlSignatureTest::signing;

TEST_F(XmlSignatureTest, SignedDocumentsVerifyHereAndWithTheXmlsecTool)
{
    struct Case {
        const char* element;
        QByteArray xml;
        QByteArray closing;
    };
    // The closing tag is the one the signature must stand right before, and the tests below cut it
    // from the input to find the expected prefix.
    const Case cases[] = {{"infNFe", kNfe, "</NFe>"}, {"infEvento", kEvento, "</evento>"}, {"infInut", kInut, "</inutNFe>"}};
    XmlSigner signer(signing->certificate);
    XmlSignatureVerifier verifier({signing->pki.caCertPem()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const QByteArray signedXml = signer.sign(c.xml);
        // Everything before the signature is the input, byte for byte; the signature
        // is the last child and carries no line breaks.
        const int at = signedXml.indexOf("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
        // indexOf gives -1 when the signature is absent, and left(-1) would then compare the whole
        // text, so the test stops here.
        ASSERT_GT(at, 0);
        EXPECT_EQ(signedXml.left(at), c.xml.left(c.xml.size() - c.closing.size()));
        EXPECT_TRUE(signedXml.endsWith("</Signature>" + c.closing));
        EXPECT_FALSE(signedXml.contains('\n'));
        // A DER certificate between 256 and 16383 bytes long starts with "MII" in Base64. Finding
        // it right after the tag shows there is no PEM header or blank before it.
        EXPECT_TRUE(signedXml.contains("<X509Certificate>MII"));

        const SignatureCheck check = verifier.verify(signedXml, QString::fromLatin1(c.element));
        EXPECT_EQ(check.signer.cnpj, QStringLiteral("11222333000181"));
        const QString file = WriteTemp(dir, QString::fromLatin1(c.element) + QStringLiteral(".xml"), signedXml);
        // An independent implementation checks the same bytes, so a mistake shared by our signer
        // and our verifier would still show.
        const ToolResult tool = XmlsecVerify(file, signing->pki.caCertPath(), QString::fromLatin1(c.element));
        EXPECT_TRUE(tool.ok()) << tool.err.toStdString();
        EXPECT_TRUE(tool.err.contains("OK")) << tool.err.toStdString();
    }
}

TEST_F(XmlSignatureTest, TamperedMovedOrUntrustedSignaturesAreRefused)
{
    XmlSigner signer(signing->certificate);
    const QByteArray good = signer.sign(kNfe, QStringLiteral("infNFe"));
    QByteArray changedValue = good;
    changedValue.replace("<cUF>35</cUF>", "<cUF>41</cUF>");
    QByteArray changedDigest = good;
    // The 13 is the length of "<DigestValue>", which leaves the index on the first character of
    // the digest.
    const int digest = changedDigest.indexOf("<DigestValue>") + 13;
    // Swapping one Base64 letter for another keeps the digest decodable and of the same length, so
    // it has to fail as a wrong value and not as bad encoding.
    changedDigest[digest] = changedDigest[digest] == 'A' ? 'B' : 'A';
    // The signed infNFe pushed into a wrapper and a forged one put in its place.
    QByteArray wrapped = good;
    // The forged element takes the place a reader would look in, while the signed one keeps its Id
    // and content inside x. The reference still finds its target there, so the refusal has to come
    // from where the signed element stands.
    wrapped.replace("<infNFe Id=", "<infNFe Id=\"NFe1\" versao=\"4.00\"><ide><cUF>41</cUF></ide></infNFe><x><infNFe Id=");
    // Closes the wrapper. The forged element's end tag is followed by x and not by the signature,
    // so only the original one matches.
    wrapped.replace("</infNFe><Signature", "</infNFe></x><Signature");
    QByteArray duplicateId = good;
    duplicateId.replace("<Signature", "<infNFe Id=\"NFe35240111222333000181550010000000011123456780\"/><Signature");
    QByteArray unsignedDoc = kNfe;

    struct Case {
        const char* name;
        QByteArray xml;
        FiscalErrorKind kind;
    };
    const Case cases[] = {
        {"a value changed", changedValue, FiscalErrorKind::SignatureInvalid},
        {"digest changed", changedDigest, FiscalErrorKind::SignatureInvalid},
        {"signed part moved", wrapped, FiscalErrorKind::SignatureInvalid},
        {"duplicate Id", duplicateId, FiscalErrorKind::SignatureInvalid},
        {"no signature", unsignedDoc, FiscalErrorKind::SignatureInvalid},
        {"not XML", QByteArray("<html><body>Erro 500"), FiscalErrorKind::XmlMalformed},
        {"document type", QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), FiscalErrorKind::XmlMalformed},
    };
    // No authorities are given, so none of these refusals can come from the signer's chain. The
    // unsigned document must throw too, instead of returning an empty list.
    XmlSignatureVerifier verifier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            verifier.verifyAll(c.xml);
            ADD_FAILURE() << "accepted";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
        }
    }

    // The same good document, from a signer another authority vouches for.
    TestPki other(TestEnv::newDir(QStringLiteral("other-ca")), QStringLiteral("AC OUTRA"));
    XmlSignatureVerifier strict({other.caCertPem()});
    EXPECT_THROW(strict.verifyAll(good), FiscalError);
    // The same bytes pass with the right authority, which shows that the refusal above was about
    // trust and not about the signature.
    EXPECT_EQ(XmlSignatureVerifier({signing->pki.caCertPem()}).verifyAll(good).size(), 1);
}

// A signature that verifies but whose signer the trusted authorities do not vouch
// for today is refused for that cause, not as a signature that differs.
TEST_F(XmlSignatureTest, AnUntrustedOrExpiredSignerIsNamedAsSuch)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto signWith = [&](const QString& name, TestCertificateOptions options) {
        // Each certificate comes from the suite's own authority, so the expired and future cases
        // are wrong in their dates alone.
        const TestIssuedCertificate issued = signing->pki.issue(name, options);
        const QString pfx = signing->pki.writePkcs12(issued, QStringLiteral("senha"), name + QStringLiteral(".pfx"));
        // Opened as on a day it was valid, as a document signed then would be.
        const SigningCertificate cert = CertificateStore::openPkcs12(pfx, QStringLiteral("senha"), options.validFrom.addDays(1));
        return XmlSigner(cert).sign(kNfe, QStringLiteral("infNFe"));
    };
    TestCertificateOptions expired;
    expired.validFrom = QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC);
    // Noon UTC keeps the calendar day the same in nearly all time zones, so the 15/03/2024
    // expected in the message doesn't depend on where the test runs.
    expired.validUntil = QDateTime(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC);
    TestCertificateOptions future;
    // Relative to the current day, so the case never goes stale. For the same reason its expected
    // message stops before the date.
    future.validFrom = now.addDays(10);
    future.validUntil = now.addYears(1);
    TestPki other(TestEnv::newDir(QStringLiteral("stranger-ca")), QStringLiteral("AC ESTRANHA"));

    struct Case {
        const char* name;
        QByteArray xml;
        FiscalErrorKind kind;
        QString message;
    };
    const Case cases[] = {
        {"expired", signWith(QStringLiteral("vencido"), expired), FiscalErrorKind::CertificateExpired,
         QStringLiteral("Assinatura digital inválida: o certificado do signatário EMPRESA TESTE LTDA:11222333000181 venceu "
                        "em 15/03/2024")},
        {"not yet valid", signWith(QStringLiteral("futuro"), future), FiscalErrorKind::CertificateNotYetValid,
         QStringLiteral("só vale a partir de ")},
        {"another authority's", XmlSigner(signing->certificate).sign(kNfe, QStringLiteral("infNFe")),
         FiscalErrorKind::CertificateUntrusted,
         QStringLiteral("emitido por AC TIVRA TESTE v5, não pertence a uma cadeia de certificação confiável (a autoridade "
                        "emissora não está entre as confiáveis)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the untrusted case is checked against the foreign authority. The other two get the
        // one that issued them, otherwise the chain could be refused before the dates are looked
        // at.
        const QByteArray trusted = QByteArray(c.kind == FiscalErrorKind::CertificateUntrusted ? other.caCertPem()
                                                                                             : signing->pki.caCertPem());
        try {
            XmlSignatureVerifier({trusted}).verify(c.xml, QStringLiteral("infNFe"));
            ADD_FAILURE() << "accepted";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        // Without authorities to check against, the signature itself verifies.
        EXPECT_EQ(XmlSignatureVerifier().verify(c.xml, QStringLiteral("infNFe")).elementName, QStringLiteral("infNFe"));
    }
}

TEST_F(XmlSignatureTest, EveryElementOfADocumentWithTwoSignaturesIsChecked)
{
    XmlSigner signer(signing->certificate);
    const QByteArray nfe = signer.sign(kNfe);
    // An answer that signs its own part beside the signed document, as nfeProc does.
    const QByteArray prot = signer.sign(
        "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infProt Id=\"ID135240000000001\">"
        "<cStat>100</cStat></infProt></protNFe>",
        QStringLiteral("infProt"));
    // The parts are signed before they are joined. The wrapper declares the same default namespace
    // they already have, so their canonical form, and with it their digests, stays the same.
    const QByteArray proc = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe + prot + "</nfeProc>";
    const auto checks = XmlSignatureVerifier().verifyAll(proc);
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].elementName, QStringLiteral("infNFe"));
    EXPECT_EQ(checks[1].elementName, QStringLiteral("infProt"));
    EXPECT_EQ(checks[1].referenceId, QStringLiteral("ID135240000000001"));

    QByteArray badProt = proc;
    // Breaks the second signed part and leaves the first intact, so a verifier that stopped after
    // one good signature would accept the document.
    badProt.replace("<cStat>100</cStat>", "<cStat>110</cStat>");
    EXPECT_THROW(XmlSignatureVerifier().verifyAll(badProt), FiscalError);
}

TEST_F(XmlSignatureTest, NothingToSignOrNoCertificateIsASignatureFailure)
{
    XmlSigner signer(signing->certificate);
    try {
        // This infNFe has no Id, so a signature would have nothing to refer to.
        signer.sign("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\"/></NFe>");
        ADD_FAILURE() << "signed";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::SignatureFailed);
    }
    SigningCertificate none;
    // An empty certificate is refused on construction, before any signing. The braces matter: with
    // parentheses the statement would declare a new variable called none instead of passing this
    // one.
    EXPECT_THROW(XmlSigner{none}, FiscalError);
}

} // namespace
