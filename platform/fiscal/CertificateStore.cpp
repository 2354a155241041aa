/*
 * Opens a PKCS#12 file into a key, its certificate and the rest of the chain, then either
 * describes what it found or hands the key over for signing. Both public entry points go through
 * ReadPkcs12, which sorts failures into missing file, wrong format and wrong password. Listing
 * accepts a file without a key or with an expired certificate; opening requires key and
 * certificate and runs checkUsable. OpenSSL's error queue is emptied along the way, so that a
 * message quotes only the failure at hand.
 */
#include "platform/fiscal/CertificateStore.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/SigningCertificateImpl.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/pkcs12.h>

using namespace fiscal_detail;

namespace {

struct Pkcs12Free { void operator()(PKCS12* p) const { PKCS12_free(p); } };
using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Free>;

// Gives an Impl whose key or cert may still be null, since an archive need not hold them; callers
// must test before use. The password is settled by the archive's MAC first, so a wrong one is told
// apart from a damaged file.
std::unique_ptr<SigningCertificate::Impl> ReadPkcs12(const QString& path, const QString& password)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw FiscalError(FiscalErrorKind::CertificateFileMissing,
                          QStringLiteral("Arquivo do certificado não encontrado: %1").arg(path));
    const QByteArray data = file.readAll();
    // d2i_PKCS12 moves this pointer past what it reads, hence a separate variable over data's
    // buffer.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, data.size()));
    ERR_clear_error();
    if (!p12)
        throw FiscalError(FiscalErrorKind::CertificateNotPkcs12,
                          QStringLiteral("O arquivo %1 não é um certificado A1 (PKCS#12) válido").arg(name));

    const QByteArray pass = password.toUtf8();
    // An empty password may have been written as no password at all.
    const char* passArg = pass.constData();
    // An archive without a MAC skips this check, and a bad password then shows only as a failed
    // PKCS12_parse.
    if (PKCS12_mac_present(p12.get())) {
        if (!PKCS12_verify_mac(p12.get(), passArg, pass.size())) {
            if (pass.isEmpty() && PKCS12_verify_mac(p12.get(), nullptr, 0))
                passArg = nullptr;
            else {
                ERR_clear_error();
                throw FiscalError(FiscalErrorKind::CertificateWrongPassword,
                                  QStringLiteral("Senha do certificado inválida: %1").arg(name));
            }
        }
    }

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    bool parsed = PKCS12_parse(p12.get(), passArg, &key, &cert, &ca) == 1;
    if (!parsed) {
        // Files from older tools encrypt with RC2 or 3DES, which OpenSSL 3 reads only
        // through its legacy provider.
        ERR_clear_error();
        if (EnableLegacyProvider())
            parsed = PKCS12_parse(p12.get(), passArg, &key, &cert, &ca) == 1;
    }
    if (!parsed) {
        const QString detail = TakeOpenSslErrors();
        throw FiscalError(FiscalErrorKind::CertificateNotPkcs12,
                          QStringLiteral("Não foi possível ler o certificado %1 (%2)").arg(name, detail));
    }

    auto impl = std::make_unique<SigningCertificate::Impl>();
    impl->kind = SigningCertificate::Kind::A1;
    impl->key.reset(key);
    impl->cert.reset(cert);
    // Each chain entry takes over its certificate, so afterwards only the stack itself is freed;
    // sk_X509_pop_free here would free them twice.
    for (int i = 0; ca && i < sk_X509_num(ca); ++i)
        impl->chain.emplace_back(sk_X509_value(ca, i));
    sk_X509_free(ca);
    // Some tools leave the key's certificate among the others.
    if (!impl->cert && impl->key) {
        for (auto it = impl->chain.begin(); it != impl->chain.end(); ++it) {
            if (X509_check_private_key(it->get(), impl->key.get()) == 1) {
                impl->cert = std::move(*it);
                impl->chain.erase(it);
                // The erase invalidates the iterator, so the loop must end here.
                break;
            }
        }
        // Each certificate that did not match the key left an error in the queue.
        ERR_clear_error();
    }
    if (impl->cert)
        impl->info = DescribeCertificate(impl->cert.get());
    return impl;
}

} // namespace

QList<CertificateInfo> CertificateStore::listPkcs12(const QString& path, const QString& password)
{
    auto impl = ReadPkcs12(path, password);
    QList<CertificateInfo> out;
    if (impl->cert)
        out << impl->info;
    for (const auto& c : impl->chain)
        out << DescribeCertificate(c.get());
    return out;
}

SigningCertificate CertificateStore::openPkcs12(const QString& path, const QString& password, const QDateTime& now)
{
    auto impl = ReadPkcs12(path, password);
    if (!impl->key || !impl->cert)
        throw FiscalError(FiscalErrorKind::CertificateNotPkcs12,
                          QStringLiteral("O arquivo %1 não contém a chave privada do certificado")
                              .arg(QFileInfo(path).fileName()));
    checkUsable(impl->info, now);
    return SigningCertificate(std::move(impl));
}

// Both ends of the validity count as valid. Messages show local dates: an end at 02:00 UTC on the
// 10th reads as the 9th at UTC-3.
void CertificateStore::checkUsable(const CertificateInfo& info, const QDateTime& now)
{
    const QString date = QStringLiteral("dd/MM/yyyy");
    if (info.isExpiredAt(now))
        throw FiscalError(FiscalErrorKind::CertificateExpired,
                          QStringLiteral("Certificado com Validade Expirada [ %1 ]")
                              .arg(info.validUntil.toLocalTime().toString(date)));
    if (now < info.validFrom)
        throw FiscalError(FiscalErrorKind::CertificateNotYetValid,
                          QStringLiteral("Certificado ainda não válido [ %1 ]")
                              .arg(info.validFrom.toLocalTime().toString(date)));
    if (!info.hasCnpj())
        throw FiscalError(FiscalErrorKind::CertificateWithoutCnpj,
                          QStringLiteral("Certificado sem CNPJ: %1").arg(info.subjectName));
}
