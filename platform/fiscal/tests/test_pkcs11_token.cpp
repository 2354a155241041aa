// A3 certificates on a SoftHSM2 device made by the test: listing, logging on and
// signing with a key that stays on the device.
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/Pkcs11Token.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestPki.h"
#include "platform/fiscal/testsupport/TestSoftHsm.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/testsupport/TestEnv.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs Pkcs11Token against a software device that holds one certificate with its key, and checks
// the signatures made there with OpenSSL, the program's own verifier and xmlsec1. The suite issues
// the certificate from a test CA and loads it into the device once; the tests share that device
// but open their own tokens on it. Where SoftHSM is not available the device is never made, and
// each test is skipped.
class Pkcs11TokenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Leaving here keeps all three pointers null, and the null hsm is what SetUp looks at to
        // skip.
        if (!TestSoftHsm::available())
            return;
        const QString dir = TestEnv::newDir(QStringLiteral("softhsm"));
        pki = std::make_unique<TestPki>(dir);
        TestCertificateOptions o;
        o.cnpj = QStringLiteral("44555666000172");
        issued = std::make_unique<TestIssuedCertificate>(pki->issue(QStringLiteral("a3"), o));
        hsm = std::make_unique<TestSoftHsm>(dir, *issued, QStringLiteral("4321"));
    }
    // Released in the reverse of the order they were made: the device was built from the issued
    // certificate, and that from the CA.
    static void TearDownTestSuite() { hsm.reset(); issued.reset(); pki.reset(); }

    void SetUp() override
    {
        if (!hsm)
            GTEST_SKIP() << "softhsm2 and opensc are not installed";
    }

    static std::unique_ptr<TestPki> pki;
    static std::unique_ptr<TestIssuedCertificate> issued;
    static std::unique_ptr<TestSoftHsm> hsm;
};

std::unique_ptr<TestPki> Pkcs11TokenTest::pki;
std::unique_ptr<TestIssuedCertificate> Pkcs11TokenTest::issued;
std::unique_ptr<TestSoftHsm> Pkcs11TokenTest::hsm;

TEST_F(Pkcs11TokenTest, ListsTheDevicesCertificateWithItsCnpj)
{
    // No PIN is given in this test: listing must work before anyone logs on, so that a user can
    // choose a certificate first.
    Pkcs11Token token(TestSoftHsm::modulePath());
    const auto list = token.listCertificates();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].serialNumber, issued->serialNumber);
    EXPECT_EQ(list[0].cnpj, QStringLiteral("44555666000172"));
    EXPECT_EQ(list[0].issuerName, QStringLiteral("AC TIVRA TESTE v5"));
}

TEST_F(Pkcs11TokenTest, SignsOnTheDeviceWithASignatureThePublicKeyVerifies)
{
    SigningCertificate cert;
    {
        Pkcs11Token token(TestSoftHsm::modulePath());
        // The serial is passed in lower case on purpose: finding the certificate must not depend
        // on the case of the hex digits.
        cert = token.open(issued->serialNumber.toLower(), hsm->pin());
    }
    // The token object is gone; the certificate keeps the module and session alive.
    ASSERT_EQ(cert.kind(), SigningCertificate::Kind::A3);
    const QByteArray data("<infNFe Id=\"NFe1\">conteúdo</infNFe>");
    for (const EVP_MD* md : {EVP_sha1(), EVP_sha256()}) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = 0;
        unsigned char sig[512];
        // len goes in as the room in sig and comes out as the length of the signature, so it must
        // be set again on each round. The 512 bytes hold an RSA signature of up to 4096 bits; a
        // 2048-bit key fills 256.
        len = sizeof sig;
        ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, md, nullptr, cert.privateKey()), 1);
        ASSERT_EQ(EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()), data.size()), 1);
        EVP_MD_CTX_free(ctx);

        EVP_MD_CTX* vctx = EVP_MD_CTX_new();
        ASSERT_EQ(EVP_DigestVerifyInit(vctx, nullptr, md, nullptr, X509_get0_pubkey(cert.certificate())), 1);
        // The check uses just the public key from the certificate. The call returns 1 for a match,
        // 0 for a mismatch and possibly a negative number on error, so the result is compared with
        // 1 and not taken as true or false.
        EXPECT_EQ(EVP_DigestVerify(vctx, sig, len, reinterpret_cast<const unsigned char*>(data.constData()), data.size()), 1);
        EVP_MD_CTX_free(vctx);
    }
}

TEST_F(Pkcs11TokenTest, DocumentsSignedOnTheDeviceVerifyWithTheXmlsecTool)
{
    Pkcs11Token token(TestSoftHsm::modulePath());
    SigningCertificate cert = token.open(issued->serialNumber, hsm->pin());
    // Holds little more than an infNFe with an Id for the signature to refer to; the schemas are
    // not part of this test.
    const QByteArray signedXml = XmlSigner(cert).sign(
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35240144555666000172650010000000011123456780\" "
        "versao=\"4.00\"><ide><cUF>35</cUF></ide></infNFe></NFe>");
    EXPECT_EQ(XmlSignatureVerifier({pki->caCertPem()}).verify(signedXml, QStringLiteral("infNFe")).signer.cnpj,
              QStringLiteral("44555666000172"));
    const QString file = WriteTemp(TestEnv::newDir(QStringLiteral("a3-signed")), QStringLiteral("nfe.xml"), signedXml);
    const ToolResult tool = XmlsecVerify(file, pki->caCertPath(), QStringLiteral("infNFe"));
    EXPECT_TRUE(tool.ok()) << tool.err.toStdString();
}

TEST_F(Pkcs11TokenTest, TwoUsersOfOneModuleDoNotEndEachOthersSessions)
{
    // Held by pointer so the test can choose when it ends. In PKCS#11, C_Finalize closes the
    // module for the whole process, so the end of the first user must not reach the session that
    // second and cert still need.
    auto first = std::make_unique<Pkcs11Token>(TestSoftHsm::modulePath());
    Pkcs11Token second(TestSoftHsm::modulePath());
    SigningCertificate cert = second.open(issued->serialNumber, hsm->pin());
    first.reset();
    EXPECT_EQ(second.listCertificates().size(), 1);
    EXPECT_FALSE(XmlSigner(cert).sign("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento Id=\"ID1\"/></evento>")
                     .isEmpty());
}

TEST_F(Pkcs11TokenTest, WrongPinUnknownSerialAndMissingModuleAreTypedErrors)
{
    Pkcs11Token token(TestSoftHsm::modulePath());
    try {
        token.open(issued->serialNumber, QStringLiteral("9999"));
        ADD_FAILURE() << "opened with a wrong PIN";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::CertificateWrongPin);
        // The message may be shown or logged, so it must not repeat the PIN that was typed.
        EXPECT_FALSE(e.message().contains(QStringLiteral("9999")));
    }
    try {
        // The PIN is right this time, which leaves the serial as the only reason to fail. It also
        // shows that the token can still be used after a refused logon.
        token.open(QStringLiteral("ABCDEF"), hsm->pin());
        ADD_FAILURE() << "opened an unknown serial";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::CertificateNotFound);
        EXPECT_EQ(e.message(), QStringLiteral("Certificado não encontrado: número de série ABCDEF"));
    }
    try {
        // The constructor itself must throw, so a wrong module path comes to light before any
        // listing or logon.
        Pkcs11Token missing(QStringLiteral("/nao/existe/libpkcs11.so"));
        ADD_FAILURE() << "loaded a missing module";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::CertificateDevice);
    }
}

} // namespace
