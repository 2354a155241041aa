#pragma once
// Test support: an ICP-Brasil-like certificate authority made at run time, which
// issues company certificates (CNPJ in the otherName 2.16.76.1.3.3 and in the common
// name) and loopback server certificates, and writes them as PEM and PKCS#12 files,
// also in the older RC2/3DES encryption. No certificate is ever checked in. Not
// thread-safe; throws std::runtime_error when OpenSSL fails.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

struct TestCertificateOptions {
    QString companyName = QStringLiteral("EMPRESA TESTE LTDA");
    QString cnpj = QStringLiteral("11222333000181");
    bool cnpjInAlternativeName = true;   // otherName 2.16.76.1.3.3
    bool cnpjInCommonName = true;        // "NAME:CNPJ"
    QString responsibleCpf;              // otherName 2.16.76.1.3.4, when given
    QDateTime validFrom;                 // default: a day ago
    QDateTime validUntil;                // default: a year from now
    bool server = false;                 // a TLS server certificate for localhost / 127.0.0.1
    QStringList dnsNames;                // server names besides localhost
};

struct TestIssuedCertificate {
    QByteArray certPem;
    QByteArray keyPem;                   // unencrypted PKCS#8
    QString certPath;
    QString keyPath;
    QString serialNumber;                // upper-case hexadecimal
};

enum class TestPkcs12Encryption { Modern, Legacy };

class TestPki final
{
public:
    // Makes the authority and writes its certificate to `dir`/ca.pem.
    explicit TestPki(const QString& dir, const QString& caName = QStringLiteral("AC TIVRA TESTE v5"));
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    QString directory() const;
    QString caCertPath() const;
    QByteArray caCertPem() const;

    // Issues a certificate and writes `<name>.pem` and `<name>.key` to the folder.
    TestIssuedCertificate issue(const QString& name, const TestCertificateOptions& options = {});

    // Writes a PKCS#12 file with the key, the certificate and, when asked, the
    // authority; Legacy uses RC2 for the certificates and 3DES for the key (the
    // openssl tool's -legacy form). Returns the file's path.
    QString writePkcs12(const TestIssuedCertificate& issued, const QString& password, const QString& fileName,
                        TestPkcs12Encryption encryption = TestPkcs12Encryption::Modern, bool includeCa = true);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
