/*
 * Decides whether a package may be used, by checking its bytes against a separate signature file
 * with OpenSSL. The key is loaded first, then the signature, then the package, and the first one
 * that cannot be used ends the check with its own message. The type of key then selects one of two
 * paths: the whole file mapped at once, or a digest fed block by block. The small deleters release
 * the OpenSSL objects on every early return.
 */
#include "updater/PackageSignature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// Returns false so that a caller can store the reason and leave in one statement; a null error
// pointer drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool VerifyPackageSignature(const QString& packagePath, const QString& signaturePath, const QString& publicKeyPath,
                            QString* error)
{
    if (publicKeyPath.isEmpty())
        return fail(error, QStringLiteral("Chave pública do fabricante não configurada (TivraUpdater.ini, ChavePublica)"));
    QFile keyFile(publicKeyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Chave pública do fabricante ilegível: %1").arg(publicKeyPath));
    const QByteArray pem = keyFile.readAll();
    // The BIO reads from pem's own memory without copying it, so pem must live at least as long as
    // the BIO.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        return fail(error, QStringLiteral("Chave pública do fabricante inválida: %1").arg(publicKeyPath));

    QFile sigFile(signaturePath);
    if (!sigFile.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Pacote sem assinatura: %1").arg(signaturePath));
    // The read is capped at 16384 bytes, so memory use does not depend on the size of the file
    // found there.
    const QByteArray signature = sigFile.read(16384);

    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Pacote ilegível: %1").arg(packagePath));

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // These two key types hash inside the algorithm itself: OpenSSL wants a null digest for them
    // and takes the message in one call, not through Update and Final.
    const bool oneShot = EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519 || EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED448;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, oneShot ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
        return fail(error, QStringLiteral("Chave pública do fabricante não serve para verificar: %1").arg(publicKeyPath));
    const auto* sig = reinterpret_cast<const unsigned char*>(signature.constData());
    int verdict = 0;
    if (oneShot) {
        // Pure Ed25519 reads the whole message at once; the file is mapped, not copied.
        const qint64 size = package.size();
        const uchar* data = size > 0 ? package.map(0, size) : nullptr;
        if (size > 0 && !data)
            return fail(error, QStringLiteral("Pacote ilegível: %1").arg(packagePath));
        // An empty package is not mapped, so the call gets a valid address with length 0 in place
        // of a null pointer.
        static const unsigned char empty = 0;
        verdict = EVP_DigestVerify(ctx.get(), sig, size_t(signature.size()), data ? data : &empty, size_t(size));
    } else {
        // Blocks of 1 MiB keep memory use constant however large the package is.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = package.read(block.data(), block.size());
            if (n < 0)
                return fail(error, QStringLiteral("Pacote ilegível: %1").arg(packagePath));
            if (n == 0)
                break;
            EVP_DigestVerifyUpdate(ctx.get(), block.constData(), size_t(n));
        }
        verdict = EVP_DigestVerifyFinal(ctx.get(), sig, size_t(signature.size()));
    }
    // OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative value for an
    // error, so a plain test for non-zero would accept errors.
    if (verdict != 1)
        return fail(error, QStringLiteral("Assinatura do pacote inválida: %1").arg(packagePath));
    return true;
}
