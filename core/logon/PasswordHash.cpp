/*
 * Turns typed passwords into stored text and checks typed ones against it. Hashing, checking and
 * the dummy check go through derive, which upper-cases the text and adds to one process-wide
 * iteration count; parse takes a stored text apart and accepts it whole or not at all. Failures
 * come back as an empty text or false.
 */
#include "core/logon/PasswordHash.h"

#include "core/base/Scramble.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds on what a stored text may ask for, so a damaged row cannot stall the log-on.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

qint64 iterationsRun = 0;

QByteArray derive(const QString& text, const QByteArray& salt, int iterations, int length)
{
    // Counted before the work, so a derivation that fails is included.
    iterationsRun += iterations;
    const QByteArray utf8 = NormalizeTypedPassword(text).toUtf8();
    QByteArray out(length, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data()));
    return ok == 1 ? out : QByteArray();
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, ParsedHash& out)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    // The Base64 alphabet has no '$', so a well-formed text splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < kMinIterations || out.iterations > kMaxIterations)
        return false;
    // Without the abort flag Qt skips illegal characters, and a damaged row would decode to other
    // bytes instead of being rejected.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // VerifyPassword derives as many bytes as the stored hash has, so a short one would match too
    // easily: a single byte would fit about one password in 256.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() < 16)
        return false;
    out.salt = salt.decoded;
    out.hash = hash.decoded;
    return true;
}

} // namespace

QString NormalizeTypedPassword(const QString& typed)
{
    return typed.toUpper();
}

QString HashPassword(const QString& typed, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return QString();
    const QByteArray hash = derive(typed, salt, iterations, kHashBytes);
    if (hash.isEmpty())
        return QString();
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool IsPasswordHash(const QString& stored)
{
    ParsedHash p;
    return parse(stored, p);
}

bool VerifyPassword(const QString& typed, const QString& stored, bool* legacy)
{
    if (legacy)
        *legacy = false;
    const QString value = stored.trimmed();
    if (typed.isEmpty() || value.isEmpty())
        return false;
    ParsedHash p;
    if (parse(value, p)) {
        const QByteArray hash = derive(typed, p.salt, p.iterations, int(p.hash.size()));
        // derive answers an empty array on failure, which the size test turns into a mismatch.
        // CRYPTO_memcmp takes the same time wherever the bytes differ, so the duration does not
        // tell how much of the hash was right.
        return hash.size() == p.hash.size() && CRYPTO_memcmp(hash.constData(), p.hash.constData(), size_t(hash.size())) == 0;
    }
    if (value.startsWith(kScheme + QLatin1Char('$')))
        return false; // a damaged hash is no scrambled text either
    // Earlier versions stored the scrambled upper-case text.
    const QByteArray mine = EncodePassword(NormalizeTypedPassword(typed)).toLatin1();
    const QByteArray theirs = value.toUpper().toLatin1();
    const bool match = mine.size() == theirs.size() && CRYPTO_memcmp(mine.constData(), theirs.constData(), size_t(mine.size())) == 0;
    if (match && legacy)
        *legacy = true;
    return match;
}

void SpendPasswordCheck(const QString& typed)
{
    // A fixed salt is enough because the result is thrown away; only the time spent matters.
    static const QByteArray salt(kSaltBytes, '\x5a');
    derive(typed, salt, kPasswordHashIterations, kHashBytes);
}

qint64 PasswordHashIterationsRun()
{
    return iterationsRun;
}
