/*
 * Runs a small certificate authority for tests on top of OpenSSL. Constructing it makes a key and
 * a self-signed root and writes the root to the directory; each certificate issued afterwards gets
 * a new key, is signed by that root and is saved as PEM files. The result of issuing can then be
 * packed into a PKCS#12 file, either in process or through the openssl tool. The root's private
 * key stays in memory, so certificates of one authority must come from the same object.
 */
#include "platform/fiscal/testsupport/TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

// Deleters for the smart pointers, so that certificates and keys are released when Fail() throws
// halfway through.
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Reports the oldest entry in OpenSSL's error queue and removes it. It must be called right after
// the failing call, before other OpenSSL calls add or clear entries.
[[noreturn]] void Fail(const char* what)
{
    char buf[256] = {0};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error(std::string("TestPki: ") + what + ": " + buf);
}

PkeyPtr NewRsaKey()
{
    PkeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        Fail("RSA key");
    return key;
}

// Builds an extension from OpenSSL's configuration syntax. The context lets values be computed
// from the certificates: "hash" reads the subject's public key and "keyid" the issuer's key
// identifier, so those must be set before. The certificate stores a copy, hence the free at the
// end.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1))
        Fail("extension");
    X509_EXTENSION_free(ext);
}

// Appends the entry at the end as a separate component, so the order of the calls is the order of
// the name.
void AddName(X509_NAME* name, const char* field, const QString& value)
{
    const QByteArray v = value.toUtf8();
    if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(v.constData()),
                                    v.size(), -1, 0))
        Fail("name entry");
}

// Wraps a value as an otherName under a numeric identifier; the 1 given to OBJ_txt2obj accepts
// dotted numbers only. Each object passes into the next, so freeing the returned name frees them
// all.
GENERAL_NAME* OtherName(const char* oid, const QByteArray& value)
{
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(value.constData()), value.size());
    ASN1_TYPE* type = ASN1_TYPE_new();
    ASN1_TYPE_set(type, V_ASN1_OCTET_STRING, os);
    GENERAL_NAME* gen = GENERAL_NAME_new();
    if (!GENERAL_NAME_set0_othername(gen, OBJ_txt2obj(oid, 1), type))
        Fail("otherName");
    return gen;
}

GENERAL_NAME* DnsName(const QString& dns)
{
    GENERAL_NAME* gen = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    const QByteArray v = dns.toLatin1();
    ASN1_STRING_set(s, v.constData(), v.size());
    GENERAL_NAME_set0_value(gen, GEN_DNS, s);
    return gen;
}

GENERAL_NAME* Loopback()
{
    GENERAL_NAME* gen = GENERAL_NAME_new();
    ASN1_OCTET_STRING* ip = ASN1_OCTET_STRING_new();
    const unsigned char addr[4] = {127, 0, 0, 1};
    ASN1_OCTET_STRING_set(ip, addr, 4);
    GENERAL_NAME_set0_value(gen, GEN_IPADD, ip);
    return gen;
}

QByteArray CertPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the bytes are copied before it is freed.
    QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

QByteArray KeyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no password: the key is written unencrypted, which lets the openssl tool read
    // it in writePkcs12() without prompting.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("TestPki: cannot write " + path.toStdString());
}

// Gives the serial as uppercase hexadecimal with an even number of digits, two per byte; the first
// certificate issued yields 1A2B3C01.
QString SerialHex(X509* cert)
{
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = BN_bn2hex(bn);
    QString s = QString::fromLatin1(hex);
    if (s.size() % 2)
        s.prepend(QLatin1Char('0'));
    OPENSSL_free(hex);
    BN_free(bn);
    return s;
}

void SetValidity(X509* cert, const QDateTime& from, const QDateTime& until)
{
    ASN1_TIME_set(X509_getm_notBefore(cert), time_t(from.toSecsSinceEpoch()));
    ASN1_TIME_set(X509_getm_notAfter(cert), time_t(until.toSecsSinceEpoch()));
}

} // namespace

struct TestPki::Impl {
    QString dir;
    PkeyPtr caKey;
    X509Ptr caCert;
    QByteArray caPem;
    // Raised by one per certificate, so serials differ within one authority. A second TestPki
    // starts from the same value again.
    long nextSerial = 0x1A2B3C01;
};

TestPki::TestPki(const QString& dir, const QString& caName) : d(std::make_unique<Impl>())
{
    d->dir = dir;
    QDir().mkpath(dir);
    d->caKey = NewRsaKey();
    d->caCert.reset(X509_new());
    X509* ca = d->caCert.get();
    // Version numbers count from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(ca, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(ca), 0x0C0FFEE);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The root begins 30 days back, so that certificates starting yesterday by default fall within
    // its validity. One issued with an earlier validFrom would predate its root.
    SetValidity(ca, now.addDays(-30), now.addYears(10));
    X509_NAME* name = X509_get_subject_name(ca);
    AddName(name, "C", QStringLiteral("BR"));
    AddName(name, "O", QStringLiteral("ICP-Brasil"));
    AddName(name, "OU", QStringLiteral("Autoridade Certificadora de Teste"));
    AddName(name, "CN", caName);
    // Issuer and subject are the same name, and the root's own key signs it, which makes it
    // self-signed.
    X509_set_issuer_name(ca, name);
    X509_set_pubkey(ca, d->caKey.get());
    AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed by issue(): its "keyid:always" copies this identifier and fails if the root has none.
    AddExtension(ca, ca, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the fields and extensions set above.
    if (!X509_sign(ca, d->caKey.get(), EVP_sha256()))
        Fail("CA signature");
    d->caPem = CertPem(ca);
    WriteFile(caCertPath(), d->caPem);
}

TestPki::~TestPki() = default;

QString TestPki::directory() const { return d->dir; }
QString TestPki::caCertPath() const { return d->dir + QStringLiteral("/ca.pem"); }
QByteArray TestPki::caCertPem() const { return d->caPem; }

// Issues a server or a company certificate depending on the options. The file name comes without
// extension; ".pem" and ".key" are added, and existing files of that name are overwritten.
TestIssuedCertificate TestPki::issue(const QString& fileName, const TestCertificateOptions& o)
{
    PkeyPtr key = NewRsaKey();
    X509Ptr cert(X509_new());
    X509* c = cert.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), d->nextSerial++);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A date left invalid takes the default, from yesterday until a year from now. Setting
    // validUntil in the past gives an expired certificate, provided validFrom is earlier still.
    SetValidity(c, o.validFrom.isValid() ? o.validFrom : now.addDays(-1),
                o.validUntil.isValid() ? o.validUntil : now.addYears(1));
    X509_NAME* name = X509_get_subject_name(c);
    AddName(name, "C", QStringLiteral("BR"));
    AddName(name, "O", QStringLiteral("ICP-Brasil"));
    if (o.server) {
        AddName(name, "CN", QStringLiteral("localhost"));
    } else {
        AddName(name, "OU", QStringLiteral("Certificado PJ A1"));
        // The common name takes the form "company:CNPJ" when asked for and a CNPJ is given. The
        // alternative name has its own switch, so the CNPJ can appear in both places, one or
        // neither.
        AddName(name, "CN", o.cnpjInCommonName && !o.cnpj.isEmpty() ? o.companyName + QLatin1Char(':') + o.cnpj
                                                                    : o.companyName);
    }
    X509_set_issuer_name(c, X509_get_subject_name(d->caCert.get()));
    X509_set_pubkey(c, key.get());

    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    if (o.server) {
        sk_GENERAL_NAME_push(names, DnsName(QStringLiteral("localhost")));
        for (const QString& dns : o.dnsNames)
            sk_GENERAL_NAME_push(names, DnsName(dns));
        sk_GENERAL_NAME_push(names, Loopback());
    } else {
        if (o.cnpjInAlternativeName && !o.cnpj.isEmpty())
            sk_GENERAL_NAME_push(names, OtherName("2.16.76.1.3.3", o.cnpj.toLatin1()));
        if (!o.responsibleCpf.isEmpty())
            sk_GENERAL_NAME_push(names, OtherName("2.16.76.1.3.4", "01011980" + o.responsibleCpf.toLatin1()
                                                                      + QByteArray(19, '0')));
    }
    // With no names the extension is left out altogether. The certificate keeps an encoded copy,
    // so the list and its entries are still freed here.
    if (sk_GENERAL_NAME_num(names) > 0 && !X509_add1_ext_i2d(c, NID_subject_alt_name, names, 0, 0))
        Fail("subjectAltName");
    GENERAL_NAMES_free(names);
    AddExtension(c, d->caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(c, d->caCert.get(), NID_key_usage,
                 o.server ? "critical,digitalSignature,keyEncipherment"
                          : "critical,digitalSignature,nonRepudiation,keyEncipherment");
    AddExtension(c, d->caCert.get(), NID_ext_key_usage, o.server ? "serverAuth" : "clientAuth,emailProtection");
    AddExtension(c, d->caCert.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(c, d->caKey.get(), EVP_sha256()))
        Fail("certificate signature");

    TestIssuedCertificate out;
    out.certPem = CertPem(c);
    out.keyPem = KeyPem(key.get());
    out.certPath = d->dir + QLatin1Char('/') + fileName + QStringLiteral(".pem");
    out.keyPath = d->dir + QLatin1Char('/') + fileName + QStringLiteral(".key");
    out.serialNumber = SerialHex(c);
    WriteFile(out.certPath, out.certPem);
    WriteFile(out.keyPath, out.keyPem);
    return out;
}

// Packs a certificate and its key under the password and returns the path. Unlike in issue(), the
// file name is used as given, extension included. The legacy form reads the PEM files from disk,
// while the other uses the copies held in the result.
QString TestPki::writePkcs12(const TestIssuedCertificate& issued, const QString& password, const QString& fileName,
                             TestPkcs12Encryption encryption, bool includeCa)
{
    const QString path = d->dir + QLatin1Char('/') + fileName;
    if (encryption == TestPkcs12Encryption::Legacy) {
        // The openssl tool writes the old form exactly as older Windows tools did.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password travels through the environment so that it does not show among the process
        // arguments. The name must match the one after "env:" below.
        env.insert(QStringLiteral("TIVRA_TEST_P12_PASS"), password);
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-legacy"),
                         QStringLiteral("-in"), issued.certPath, QStringLiteral("-inkey"), issued.keyPath,
                         QStringLiteral("-out"), path, QStringLiteral("-passout"),
                         QStringLiteral("env:TIVRA_TEST_P12_PASS")};
        if (includeCa)
            args << QStringLiteral("-certfile") << caCertPath();
        p.start(QStringLiteral("openssl"), args);
        // Also fails when the tool cannot be started, so the legacy form needs an openssl on the
        // path that knows the -legacy option.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            throw std::runtime_error("TestPki: openssl pkcs12 -legacy failed: " + p.readAllStandardError().toStdString());
        return path;
    }
    BIO* cb = BIO_new_mem_buf(issued.certPem.constData(), issued.certPem.size());
    X509Ptr cert(PEM_read_bio_X509(cb, nullptr, nullptr, nullptr));
    BIO_free(cb);
    BIO* kb = BIO_new_mem_buf(issued.keyPem.constData(), issued.keyPem.size());
    PkeyPtr key(PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr));
    BIO_free(kb);
    STACK_OF(X509)* ca = sk_X509_new_null();
    if (includeCa)
        sk_X509_push(ca, d->caCert.get());
    const QByteArray pass = password.toUtf8();
    PKCS12* p12 = PKCS12_create(pass.constData(), "tivra", key.get(), cert.get(), ca, 0, 0, 0, 0, 0);
    // Frees the list but not the root in it, which was pushed without taking a reference and still
    // belongs to this object.
    sk_X509_free(ca);
    if (!p12)
        Fail("PKCS12_create");
    unsigned char* der = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, so it has to be released with
    // OPENSSL_free after writing.
    const int n = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    WriteFile(path, QByteArray(reinterpret_cast<const char*>(der), n));
    OPENSSL_free(der);
    return path;
}
