/*
 * Converts text to hex digits and back by XOR with one key byte. Both directions ask CodecKey(),
 * so a text decodes properly only under the key that encoded it.
 */
#include "core/base/Scramble.h"

#ifndef TIVRA_CODEC_KEY
#define TIVRA_CODEC_KEY 0x5A
#endif

unsigned char CodecKey()
{
    // Settled on the first call; later changes to the environment go unseen. Base 0 reads "90",
    // "0x5A" and octal "0132" alike as 90. Anything not a number, or above 255, gives the build's
    // key.
    static const unsigned char key = [] {
        const QString env = qEnvironmentVariable("TIVRA_CODEC_KEY").trimmed();
        if (!env.isEmpty()) {
            bool ok = false;
            const uint v = env.toUInt(&ok, 0);
            if (ok && v <= 0xFF)
                return static_cast<unsigned char>(v);
        }
        return static_cast<unsigned char>(TIVRA_CODEC_KEY);
    }();
    return key;
}

// Texts are scrambled byte by byte in their UTF-8 form, so the codec is the same
// for ASCII credentials as it was for single-byte ones.
QString EncodePassword(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const unsigned char k = CodecKey();
    QString out;
    out.reserve(bytes.size() * 2);
    static const char hex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        // With key 0x5A, 'A' (0x41) becomes 0x1B and is written "1B".
        const unsigned char b = static_cast<unsigned char>(c) ^ k;
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 0x0F]);
    }
    return out;
}

QString DecodePassword(const QString& text)
{
    const unsigned char k = CodecKey();
    QByteArray bytes;
    const int pairs = int(text.size() / 2);
    bytes.reserve(pairs);
    for (int i = 0; i < pairs; ++i) {
        bool ok = false;
        const uint v = text.mid(2 * i, 2).toUInt(&ok, 16);
        const QChar a = text[2 * i], b = text[2 * i + 1];
        // toUInt() alone would accept " 1" or "+1", so both characters are checked too.
        if (!ok || !isxdigit(a.toLatin1()) || !isxdigit(b.toLatin1()))
            return QString();
        bytes += static_cast<char>(static_cast<unsigned char>(v) ^ k);
    }
    return QString::fromUtf8(bytes);
}
