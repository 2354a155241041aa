// Text files of other programs: UTF-8 when they are (with or without the mark),
// Windows-1252 otherwise, whatever the machine's locale.

#include "platform/base/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDecoding, utf8WhenTheBytesAreUtf8AndWindows1252Otherwise)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* text; // UTF-8
    } cases[] = {
        {"ascii", "ARROZ;10,50", "ARROZ;10,50"},
        {"utf-8 accents", "A\xC3\x87\xC3\x9A" "CAR", "AÇÚCAR"},
        {"utf-8 with its mark", "\xEF\xBB\xBF" "P\xC3\x83O", "PÃO"},
        {"four-byte utf-8", "ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80"},
        {"windows-1252 accents", "A\xC7\xDA" "CAR", "AÇÚCAR"},
        {"windows-1252 euro and quotes", "\x80 \x93x\x94", "€ “x”"},
        {"a sequence cut at the end", "CAF\xC3", "CAFÃ"},
        {"an overlong form", "A\xC0\x80", "AÀ€"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // í, no-break space, €
        {"long ascii then windows-1252", QByteArray(40, 'x') + "\xE9", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxé"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(DecodeText(QByteArray()), QString());
}

} // namespace
