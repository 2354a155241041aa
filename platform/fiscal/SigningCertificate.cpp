/*
 * Gives access to a private key, its certificate and the issuers that came with it, all held by
 * one Impl, and loads them into a TLS context. A default-built or moved-from object has no Impl
 * and answers with neutral values: kind A1, an empty info, no chain and null pointers.
 */
#include "platform/fiscal/SigningCertificate.h"

#include "platform/fiscal/SigningCertificateImpl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

SigningCertificate::SigningCertificate() = default;
SigningCertificate::SigningCertificate(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
SigningCertificate::~SigningCertificate() = default;
SigningCertificate::SigningCertificate(SigningCertificate&&) noexcept = default;
SigningCertificate& SigningCertificate::operator=(SigningCertificate&&) noexcept = default;

SigningCertificate::Kind SigningCertificate::kind() const
{
    return d ? d->kind : Kind::A1;
}

const CertificateInfo& SigningCertificate::info() const
{
    static const CertificateInfo empty;
    return d ? d->info : empty;
}

QList<QByteArray> SigningCertificate::chainDer() const
{
    QList<QByteArray> out;
    if (d)
        for (const auto& c : d->chain)
            out << fiscal_detail::ToDer(c.get());
    return out;
}

EVP_PKEY* SigningCertificate::privateKey() const
{
    return d ? d->key.get() : nullptr;
}

X509* SigningCertificate::certificate() const
{
    return d ? d->cert.get() : nullptr;
}

bool SigningCertificate::useInTls(SSL_CTX* ctx) const
{
    if (!d || !ctx)
        return false;
    // The certificate goes first because OpenSSL checks the key against the certificate already
    // set.
    bool ok = SSL_CTX_use_certificate(ctx, d->cert.get()) == 1
        && SSL_CTX_use_PrivateKey(ctx, d->key.get()) == 1;
    // add1 takes a reference of its own, so d->chain keeps owning its certificates.
    for (const auto& c : d->chain)
        ok = ok && SSL_CTX_add1_chain_cert(ctx, c.get()) == 1;
    if (!ok)
        ERR_clear_error();
    return ok;
}
