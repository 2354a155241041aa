/*
 * Checks the conversion between QString and code page 850 bytes in both directions. A written list
 * pins the Portuguese letters, and iconv supplies the expected character for each byte from 0x80
 * to 0xFF. The other tests cover ASCII and characters the table does not have.
 */
#include "platform/devices/Cp850.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

struct LetterCase {
    const char* name;
    const char16_t letter;
    unsigned char byte;
};

// The Portuguese letters and signs a receipt carries, with their code page 850 bytes.
const LetterCase kLetters[] = {
    {"a_acute", u'á', 0xA0},      {"e_acute", u'é', 0x82},      {"i_acute", u'í', 0xA1},
    {"o_acute", u'ó', 0xA2},      {"u_acute", u'ú', 0xA3},      {"a_circ", u'â', 0x83},
    {"e_circ", u'ê', 0x88},       {"o_circ", u'ô', 0x93},       {"a_tilde", u'ã', 0xC6},
    {"o_tilde", u'õ', 0xE4},      {"c_cedilla", u'ç', 0x87},    {"a_grave", u'à', 0x85},
    {"u_diaeresis", u'ü', 0x81},  {"A_acute", u'Á', 0xB5},      {"E_acute", u'É', 0x90},
    {"I_acute", u'Í', 0xD6},      {"O_acute", u'Ó', 0xE0},      {"U_acute", u'Ú', 0xE9},
    {"A_circ", u'Â', 0xB6},       {"E_circ", u'Ê', 0xD2},       {"O_circ", u'Ô', 0xE2},
    {"A_tilde", u'Ã', 0xC7},      {"O_tilde", u'Õ', 0xE5},      {"C_cedilla", u'Ç', 0x80},
    {"A_grave", u'À', 0xB7},      {"U_diaeresis", u'Ü', 0x9A},  {"ordinal_o", u'º', 0xA7},
    {"ordinal_a", u'ª', 0xA6},    {"degree", u'°', 0xF8},
};

TEST(Cp850, PortugueseLettersGetTheirBytes)
{
    for (const LetterCase& c : kLetters) {
        SCOPED_TRACE(c.name);
        const QByteArray out = ToCp850(QString(QChar(c.letter)));
        // An assertion, because at(0) on an empty array is not allowed.
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(static_cast<unsigned char>(out.at(0)), c.byte);
        EXPECT_EQ(FromCp850(out), QString(QChar(c.letter)));
    }
}

// The C library's converter is an independent reading of the same table.
TEST(Cp850, UpperHalfAgreesWithTheSystemConverter)
{
    iconv_t cd = iconv_open("UTF-8", "CP850");
    // iconv_open reports failure as -1, not as a null pointer.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = char(b);
        char out[8] = {};
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << b;
        // iconv moves outp past what it wrote, so the difference is the UTF-8 length: 2 for 0x82,
        // which is é.
        const QString expected = QString::fromUtf8(out, outp - out);
        const QByteArray one(1, char(b));
        EXPECT_EQ(FromCp850(one), expected) << "byte " << b;
        EXPECT_EQ(ToCp850(expected), one) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp850, CharactersOutsideTheTableBecomeOneQuestionMarkEach)
{
    // The literal further down is split before its b, a hex digit that would otherwise extend the
    // \x80 escape.
    EXPECT_EQ(ToCp850(QStringLiteral("R€ 5")), QByteArray("R? 5"));
    // A character beyond the basic plane is two UTF-16 units but one character.
    EXPECT_EQ(ToCp850(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), QByteArray("a?b"));
    // Only the dash has no byte and becomes a question mark; ç, ã and º keep theirs.
    EXPECT_EQ(ToCp850(QStringLiteral("Ação nº 12 – ok")), QByteArray("A\x87\xC6o n\xA7 12 ? ok"));
}

TEST(Cp850, AsciiPassesUnchanged)
{
    const QString ascii = QStringLiteral("TOTAL R$ 10,50 <n>;:|");
    EXPECT_EQ(ToCp850(ascii), ascii.toLatin1());
    EXPECT_EQ(FromCp850(ascii.toLatin1()), ascii);
}

} // namespace
