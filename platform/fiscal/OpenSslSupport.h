#pragma once
// Private helpers of the fiscal layer around OpenSSL: certificate facts, the
// legacy provider for old PKCS#12 files, and small owners of OpenSSL objects.
// Not part of the layer's interface; included by its .cpp files only.

#include "platform/fiscal/CertificateInfo.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace fiscal_detail {

struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct EvpPkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// Serial, subject, CNPJ (ICP-Brasil otherName 2.16.76.1.3.3, else the subject's
// common name), validity and issuer of a certificate.
CertificateInfo DescribeCertificate(X509* cert);

// Loads OpenSSL's legacy and default providers into the default context, once;
// false when the legacy provider is not installed.
bool EnableLegacyProvider();

// The OpenSSL error queue as one line, emptied.
QString TakeOpenSslErrors();

QByteArray ToDer(X509* cert);
X509Ptr FromDer(const QByteArray& der);

} // namespace fiscal_detail
