/*
 * Rebuilds the certificate from its DER and writes it as PEM through a memory BIO; DER that yields
 * no certificate gives an empty array.
 */
#include "platform/fiscal/CertificateInfo.h"

#include "platform/fiscal/OpenSslSupport.h"

#include <openssl/pem.h>

QByteArray CertificateInfo::pem() const
{
    auto cert = fiscal_detail::FromDer(der);
    if (!cert)
        return {};
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert.get());
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(len));
    BIO_free(bio);
    return out;
}
