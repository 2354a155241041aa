/*
 * Converts OpenSSL certificates into Qt values and wraps a few library calls. DescribeCertificate
 * gathers names, validity, serial number and the Brazilian tax numbers, looking for the CNPJ in
 * the alternative names first and in the subject only if that fails. Buffers allocated by OpenSSL
 * are copied and released within the same function. Parts that are absent or cannot be decoded
 * come back as empty values, not as exceptions, so callers must test for them.
 */
#include "platform/fiscal/OpenSslSupport.h"

#include <QRegularExpression>


#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace fiscal_detail {

namespace {

// ICP-Brasil otherName identifiers: CNPJ of a company certificate, and the data
// blocks (birth date, CPF, ...) of a person and of a company's responsible person.
const char* const kOidCnpj = "2.16.76.1.3.3";
const char* const kOidPersonData = "2.16.76.1.3.1";
const char* const kOidResponsibleData = "2.16.76.1.3.4";

// Converts whatever string type the certificate uses to UTF-8. A negative length means failure
// with nothing to free; otherwise the buffer is ours and needs OPENSSL_free.
QString Asn1Text(const ASN1_STRING* s)
{
    if (!s)
        return {};
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

QString NameLine(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // The RFC 2253 form lists the last name component first. Clearing ESC_MSB keeps accented
    // letters as UTF-8 instead of backslash escapes.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text must be copied before BIO_free.
    QString text = QString::fromUtf8(data, int(len));
    BIO_free(bio);
    return text;
}

QString NameEntry(const X509_NAME* name, int nid)
{
    const int pos = X509_NAME_get_index_by_NID(name, nid, -1);
    if (pos < 0)
        return {};
    return Asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, pos)));
}

QDateTime ToDateTime(const ASN1_TIME* t)
{
    struct tm tm {};
    // The null test matters: ASN1_TIME_to_tm reads a null time as the current time.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 is January
    // 2025. The result is in UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

QString Digits(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

QString OtherNameText(const OTHERNAME* other)
{
    const ASN1_TYPE* v = other->value;
    if (!v)
        return {};
    switch (v->type) {
    case V_ASN1_OCTET_STRING:
        // One byte becomes one character, which keeps the fixed offsets used on the CPF data block
        // valid.
        return QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v->value.octet_string)),
                                   ASN1_STRING_length(v->value.octet_string));
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
        return Asn1Text(v->value.asn1_string);
    default:
        return {};
    }
}

bool IsOid(const ASN1_OBJECT* obj, const char* oid)
{
    char buf[80];
    // The final 1 forces the dotted number even for identifiers OpenSSL knows by name, since the
    // constants above are in that form.
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return qstrcmp(buf, oid) == 0;
}

void ReadAlternativeNames(X509* cert, CertificateInfo& info)
{
    // Returns a decoded copy that we own, hence the GENERAL_NAMES_free at the end, or null when
    // the extension is absent.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!names)
        return;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* gen = sk_GENERAL_NAME_value(names, i);
        if (gen->type != GEN_OTHERNAME)
            continue;
        const QString text = OtherNameText(gen->d.otherName);
        if (IsOid(gen->d.otherName->type_id, kOidCnpj)) {
            const QString digits = Digits(text);
            if (digits.size() >= 14 && info.cnpj.isEmpty())
                info.cnpj = digits.left(14);
        } else if (IsOid(gen->d.otherName->type_id, kOidPersonData)
                   || IsOid(gen->d.otherName->type_id, kOidResponsibleData)) {
            // Eight digits of birth date, then the CPF.
            const QString cpf = text.mid(8, 11);
            // Characters 0 to 7 are the date and 8 to 18 the CPF. A short block, a non-digit or
            // eleven zeros is passed over, and the first usable entry wins.
            if (info.cpf.isEmpty() && cpf.size() == 11 && Digits(cpf) == cpf && cpf != QString(11, QLatin1Char('0')))
                info.cpf = cpf;
        }
    }
    GENERAL_NAMES_free(names);
}

QString CnpjFromSubject(const X509_NAME* subject, const QString& commonName)
{
    // ICP-Brasil names a company "RAZAO SOCIAL:CNPJ"; some issuers put the CNPJ in
    // the serialNumber attribute instead.
    static const QRegularExpression afterColon(QStringLiteral(":(\\d{14})(?!\\d)"));
    // The lookahead refuses a longer run: a colon followed by 15 digits does not match on its
    // first 14.
    const auto m = afterColon.match(commonName);
    if (m.hasMatch())
        return m.captured(1);
    const QString serial = Digits(NameEntry(subject, NID_serialNumber));
    if (serial.size() == 14)
        return serial;
    return {};
}

} // namespace

CertificateInfo DescribeCertificate(X509* cert)
{
    CertificateInfo info;
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (bn) {
        char* hex = BN_bn2hex(bn);
        info.serialNumber = QString::fromLatin1(hex);
        // Pads to whole bytes, so a serial of "0" becomes "00".
        if (info.serialNumber.size() % 2)
            info.serialNumber.prepend(QLatin1Char('0'));
        OPENSSL_free(hex);
        BN_free(bn);
    }
    const X509_NAME* subject = X509_get_subject_name(cert);
    const X509_NAME* issuer = X509_get_issuer_name(cert);
    info.subjectName = NameEntry(subject, NID_commonName);
    info.subject = NameLine(subject);
    info.issuerName = NameEntry(issuer, NID_commonName);
    info.issuer = NameLine(issuer);
    info.validFrom = ToDateTime(X509_get0_notBefore(cert));
    info.validUntil = ToDateTime(X509_get0_notAfter(cert));
    ReadAlternativeNames(cert, info);
    // Must follow ReadAlternativeNames, whose CNPJ takes precedence over one found in the subject.
    if (info.cnpj.isEmpty())
        info.cnpj = CnpjFromSubject(subject, info.subjectName);
    info.der = ToDer(cert);
    return info;
}

// The load is tried once per process, and later calls return that first result, even a failure.
// The provider handles are not kept, so the providers stay loaded.
bool EnableLegacyProvider()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // Loading a provider explicitly stops the default one from loading on its own,
        // so both are loaded.
        loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
        OSSL_PROVIDER_load(nullptr, "default");
    });
    return loaded;
}

QString TakeOpenSslErrors()
{
    QStringList parts;
    unsigned long code;
    // Empties the calling thread's error queue, oldest first, so a second call returns an empty
    // text unless something failed in between.
    while ((code = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        parts << QString::fromLatin1(buf);
    }
    return parts.join(QStringLiteral("; "));
}

QByteArray ToDer(X509* cert)
{
    unsigned char* der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, which is why it is freed
    // below.
    const int n = i2d_X509(cert, &der);
    if (n <= 0)
        return {};
    QByteArray out(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    return out;
}

X509Ptr FromDer(const QByteArray& der)
{
    // d2i_X509 advances the pointer it is given, so it gets a local one. Undecodable input yields
    // a null X509Ptr.
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, der.size()));
}

} // namespace fiscal_detail
