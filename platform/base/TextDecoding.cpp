/*
 * Picks a decoder by checking the bytes themselves. DecodeText drops a leading byte-order mark,
 * classify walks the rest once, and its verdict leads to Latin-1 for pure ASCII, to UTF-8, or to
 * DecodeWindows1252 for whatever is malformed. Empty input counts as ASCII and gives an empty
 * text.
 */
#include "platform/base/TextDecoding.h"

#include <QStringDecoder>

#include <cstring>

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF); pure ASCII is told apart, so that it takes the quickest decoder.
enum class Utf8 { Ascii, Valid, Invalid };

Utf8 classify(const unsigned char* p, qsizetype n)
{
    bool ascii = true;
    qsizetype i = 0;
    while (i < n) {
        // Eight bytes at a time while they are all ASCII.
        if (i + 8 <= n) {
            quint64 word;
            // Copied rather than read through a cast pointer, since p + i need not be aligned for
            // a quint64.
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        ascii = false;
        int follow = 0;
        // Range of the first continuation byte only, narrowed below: after E0 it starts at A0
        // (overlong forms), after ED it ends at 9F (surrogates), after F4 at 8F (above U+10FFFF).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return Utf8::Invalid;
        }
        // The sequence's last byte is at i + follow and must lie inside the data: a lone C3 at the
        // end is invalid.
        if (i + follow >= n)
            return Utf8::Invalid;
        for (int k = 1; k <= follow; ++k) {
            const unsigned char b = p[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi)
                return Utf8::Invalid;
        }
        i += follow + 1;
    }
    return ascii ? Utf8::Ascii : Utf8::Valid;
}

} // namespace

QString DecodeWindows1252(const QByteArray& bytes)
{
    QStringDecoder cp1252("windows-1252");
    // Latin-1 stands in when Qt has no such codec; the two differ only in 80 to 9F.
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

QString DecodeText(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    switch (classify(reinterpret_cast<const unsigned char*>(data.data()), data.size())) {
    case Utf8::Ascii:
        return QString::fromLatin1(data);
    case Utf8::Valid:
        return QString::fromUtf8(data);
    case Utf8::Invalid:
        break;
    }
    return DecodeWindows1252(data.toByteArray());
}
