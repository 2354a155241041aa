/*
 * Encrypts settings secrets into prefixed text and opens them again. ProtectSecret and
 * UnprotectSecret mirror each other: the same key(), the same prefix as associated data and the
 * same order of nonce, cipher text and tag. A change to one must be made in the other, and values
 * already stored stop opening. The prefix alone decides whether a text counts as protected.
 */
#include "core/conexao/SecretProtection.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#ifndef TIVRA_SECRET_KEY
#define TIVRA_SECRET_KEY "tivra-settings-secret"
#endif

namespace {
const QString kPrefix = QStringLiteral("{tvs1}");
constexpr int kNonce = 12;
constexpr int kTag = 16;

QByteArray key()
{
    // Worked out on first use and kept for the life of the process, so changing the environment
    // variable later has no effect.
    static const QByteArray k = [] {
        QByteArray phrase = qgetenv("TIVRA_SECRET_KEY");
        if (phrase.isEmpty())
            phrase = QByteArrayLiteral(TIVRA_SECRET_KEY);
        return QCryptographicHash::hash(phrase, QCryptographicHash::Sha256);
    }();
    return k;
}

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The prefix is bound into the tag, so a value cannot be moved to another format.
const QByteArray kAad = QByteArrayLiteral("{tvs1}");
} // namespace

bool IsProtectedSecret(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

int ProtectedSecretLength(int utf8Bytes)
{
    // Base64 writes 4 characters for each started group of 3 bytes, and the + 2 rounds up. For 8
    // bytes: 12 + 8 + 16 = 36, (36 + 2) / 3 = 12 groups, 48 characters, plus the 6 of the prefix
    // gives 54.
    return int(kPrefix.size()) + 4 * ((kNonce + utf8Bytes + kTag + 2) / 3);
}

QString ProtectSecret(const QString& clear)
{
    if (clear.isEmpty() || IsProtectedSecret(clear))
        return clear;
    const QByteArray plain = clear.toUtf8();
    QByteArray nonce(kNonce, '\0');
    // GCM must not meet the same nonce twice under one key, so each call draws a new one and gives
    // up if the random source fails.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonce) != 1)
        return QString();
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const QByteArray k = key();
    QByteArray out(plain.size() + 16, '\0');
    QByteArray tag(kTag, '\0');
    int len = 0, total = 0;
    // The nonce length has to be set before the nonce goes in. The update with a null output
    // buffer feeds the prefix as associated data, which must come before the plain text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.constData()),
                             int(kAad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1)
        return QString();
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag.data()) != 1)
        return QString();
    total += len;
    out.truncate(total);
    return kPrefix + QString::fromLatin1((nonce + out + tag).toBase64());
}

QString UnprotectSecret(const QString& stored, bool* ok)
{
    if (ok)
        *ok = true;
    if (!IsProtectedSecret(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return QString();
    };
    // Fewer than 12 + 16 = 28 bytes cannot come from ProtectSecret, and the length of cipher below
    // would turn negative.
    if (raw.size() < kNonce + kTag)
        return fail();
    const QByteArray nonce = raw.left(kNonce);
    const QByteArray cipher = raw.mid(kNonce, raw.size() - kNonce - kTag);
    QByteArray tag = raw.right(kTag);
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const QByteArray k = key();
    QByteArray out(cipher.size() + 16, '\0');
    int len = 0, total = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.constData()),
                             int(kAad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size())) != 1)
        return fail();
    total = len;
    // The tag is checked by the final call, so the bytes already in out must not be used until it
    // returns 1.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        return fail();
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}
