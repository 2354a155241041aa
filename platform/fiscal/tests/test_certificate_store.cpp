// A1 certificate files: what a file lists, what opening it for signing refuses, and
// the older RC2/3DES files. Every certificate is made by the test run itself.
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/testsupport/TestPki.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QTimeZone>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("s3nh@-Forte");

class CertificateStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pki = std::make_unique<TestPki>(TestEnv::newDir(QStringLiteral("certstore")));
        TestCertificateOptions o;
        o.responsibleCpf = QStringLiteral("12345678909");
        company = std::make_unique<TestIssuedCertificate>(pki->issue(QStringLiteral("company"), o));
        modernPfx = pki->writePkcs12(*company, kPassword, QStringLiteral("company.pfx"));
        legacyPfx = pki->writePkcs12(*company, kPassword, QStringLiteral("company-legacy.pfx"),
                                     TestPkcs12Encryption::Legacy);
    }
    static void TearDownTestSuite() { company.reset(); pki.reset(); }

    static QString issuePfx(const QString& name, const TestCertificateOptions& o)
    {
        return pki->writePkcs12(pki->issue(name, o), kPassword, name + QStringLiteral(".pfx"));
    }

    static std::unique_ptr<TestPki> pki;
    static std::unique_ptr<TestIssuedCertificate> company;
    static QString modernPfx;
    static QString legacyPfx;
};

std::unique_ptr<TestPki> CertificateStoreTest::pki;
std::unique_ptr<TestIssuedCertificate> CertificateStoreTest::company;
QString CertificateStoreTest::modernPfx;
QString CertificateStoreTest::legacyPfx;

TEST_F(CertificateStoreTest, ListsTheKeysCertificateFirstWithItsFactsThenTheIssuer)
{
    for (const QString& file : {modernPfx, legacyPfx}) {
        SCOPED_TRACE(file.toStdString());
        const auto list = CertificateStore::listPkcs12(file, kPassword);
        ASSERT_EQ(list.size(), 2);
        const CertificateInfo& c = list[0];
        EXPECT_EQ(c.serialNumber, company->serialNumber);
        EXPECT_EQ(c.subjectName, QStringLiteral("EMPRESA TESTE LTDA:11222333000181"));
        EXPECT_EQ(c.cnpj, QStringLiteral("11222333000181"));
        EXPECT_EQ(c.cpf, QStringLiteral("12345678909"));
        EXPECT_EQ(c.issuerName, QStringLiteral("AC TIVRA TESTE v5"));
        EXPECT_TRUE(c.subject.contains(QStringLiteral("O=ICP-Brasil")));
        EXPECT_TRUE(c.isValidAt(QDateTime::currentDateTimeUtc()));
        EXPECT_LT(c.validFrom, c.validUntil);
        EXPECT_EQ(list[1].subjectName, QStringLiteral("AC TIVRA TESTE v5"));
        EXPECT_FALSE(list[1].hasCnpj());
    }
}

TEST_F(CertificateStoreTest, OpensModernAndLegacyFilesWithAMatchingKeyUsableInTls)
{
    for (const QString& file : {modernPfx, legacyPfx}) {
        SCOPED_TRACE(file.toStdString());
        SigningCertificate cert = CertificateStore::openPkcs12(file, kPassword);
        ASSERT_FALSE(cert.isNull());
        EXPECT_EQ(cert.kind(), SigningCertificate::Kind::A1);
        EXPECT_EQ(cert.info().cnpj, QStringLiteral("11222333000181"));
        EXPECT_EQ(X509_check_private_key(cert.certificate(), cert.privateKey()), 1);
        EXPECT_EQ(cert.chainDer().size(), 1);
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        EXPECT_TRUE(cert.useInTls(ctx));
        SSL_CTX_free(ctx);
    }
}

TEST_F(CertificateStoreTest, CnpjComesFromTheSubjectWhenTheAlternativeNameLacksIt)
{
    TestCertificateOptions o;
    o.cnpj = QStringLiteral("99888777000166");
    o.cnpjInAlternativeName = false;
    const QString file = issuePfx(QStringLiteral("subject-only"), o);
    EXPECT_EQ(CertificateStore::openPkcs12(file, kPassword).info().cnpj, QStringLiteral("99888777000166"));
}

TEST_F(CertificateStoreTest, BadFilesAndPasswordsAreTypedErrorsThatNeverShowThePassword)
{
    const QString dir = TestEnv::newDir(QStringLiteral("badfiles"));
    const QString text = dir + QStringLiteral("/nota.pfx");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<NFe>isto não é um certificado</NFe>");
    f.close();

    struct Case {
        const char* name;
        QString path;
        QString password;
        FiscalErrorKind kind;
        QString messageStart;
    };
    const Case cases[] = {
        {"missing file", dir + QStringLiteral("/nada.pfx"), kPassword, FiscalErrorKind::CertificateFileMissing,
         QStringLiteral("Arquivo do certificado não encontrado")},
        {"empty path", QString(), kPassword, FiscalErrorKind::CertificateFileMissing,
         QStringLiteral("Arquivo do certificado não encontrado")},
        {"not PKCS#12", text, kPassword, FiscalErrorKind::CertificateNotPkcs12, QStringLiteral("O arquivo nota.pfx")},
        {"wrong password", modernPfx, QStringLiteral("errada-123"), FiscalErrorKind::CertificateWrongPassword,
         QStringLiteral("Senha do certificado inválida")},
        {"wrong password, legacy file", legacyPfx, QStringLiteral("errada-123"),
         FiscalErrorKind::CertificateWrongPassword, QStringLiteral("Senha do certificado inválida")},
        {"empty password", modernPfx, QString(), FiscalErrorKind::CertificateWrongPassword,
         QStringLiteral("Senha do certificado inválida")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int listing = 0; listing < 2; ++listing) {
            try {
                if (listing)
                    CertificateStore::listPkcs12(c.path, c.password);
                else
                    CertificateStore::openPkcs12(c.path, c.password);
                ADD_FAILURE() << "no error";
            } catch (const FiscalError& e) {
                EXPECT_EQ(e.kind(), c.kind);
                EXPECT_TRUE(e.message().startsWith(c.messageStart)) << e.message().toStdString();
                if (!c.password.isEmpty()) {
                    EXPECT_FALSE(e.message().contains(c.password));
                }
            }
        }
    }
}

TEST_F(CertificateStoreTest, OpeningForSigningRefusesExpiredFutureAndCnpjLessCertificatesThatListingShows)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TestCertificateOptions expired;
    expired.validFrom = now.addYears(-2);
    expired.validUntil = QDateTime(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC);
    TestCertificateOptions future;
    future.validFrom = now.addDays(10);
    TestCertificateOptions noCnpj;
    noCnpj.cnpj.clear();

    struct Case {
        const char* name;
        TestCertificateOptions options;
        FiscalErrorKind kind;
        QString message;
    };
    const Case cases[] = {
        {"expired", expired, FiscalErrorKind::CertificateExpired,
         QStringLiteral("Certificado com Validade Expirada [ 15/03/2024 ]")},
        {"not yet valid", future, FiscalErrorKind::CertificateNotYetValid, QString()},
        {"without CNPJ", noCnpj, FiscalErrorKind::CertificateWithoutCnpj,
         QStringLiteral("Certificado sem CNPJ: EMPRESA TESTE LTDA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = issuePfx(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')), c.options);
        EXPECT_EQ(CertificateStore::listPkcs12(file, kPassword).size(), 2);
        try {
            CertificateStore::openPkcs12(file, kPassword);
            ADD_FAILURE() << "opened";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
}

} // namespace
