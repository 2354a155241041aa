#pragma once
// A certificate with its private key, ready to sign documents and to present in TLS:
// an A1 key read from a PKCS#12 file, or an A3 key that stays on its device and is
// used through PKCS#11. Owns the OpenSSL objects; movable, not copyable. Signing
// with an A3 key talks to the device, so one thread at a time uses it.

#include "platform/fiscal/CertificateInfo.h"

#include <QByteArray>
#include <QList>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;

class SigningCertificate final
{
public:
    enum class Kind { A1, A3 };
    struct Impl;

    SigningCertificate();
    explicit SigningCertificate(std::unique_ptr<Impl> impl);
    ~SigningCertificate();
    SigningCertificate(SigningCertificate&&) noexcept;
    SigningCertificate& operator=(SigningCertificate&&) noexcept;
    SigningCertificate(const SigningCertificate&) = delete;
    SigningCertificate& operator=(const SigningCertificate&) = delete;

    bool isNull() const { return !d; }
    Kind kind() const;
    const CertificateInfo& info() const;
    // The issuers that came with the certificate (DER), nearest first.
    QList<QByteArray> chainDer() const;

    // Borrowed pointers, valid while this object lives.
    EVP_PKEY* privateKey() const;
    X509* certificate() const;

    // Sets certificate, key and chain as a TLS client's credentials; false (with the
    // OpenSSL errors cleared) when the context refuses them.
    bool useInTls(SSL_CTX* ctx) const;

private:
    std::unique_ptr<Impl> d;
};
