// The protection of stored settings secrets: round trips, legacy clear values,
// damaged values, and the room a protected value takes.
#include "core/conexao/SecretProtection.h"

#include <gtest/gtest.h>

// Each text must survive the round trip, and protecting it twice must give different values that
// both count as protected.
TEST(SecretProtection, ProtectedValuesOpenAgainAndHideTheClearText)
{
    const struct {
        const char* name;
        const char* clear;
    } cases[] = {
        {"ascii", "smtp-pass-123"},
        {"accents and symbols", "Senha çá#€ 'x\""},
        {"one character", "#"},
        {"long", "0123456789012345678901234567890123456789012345678901234567890123456789"},
    };
    for (const auto& c : cases) {
        const QString clear = QString::fromUtf8(c.clear);
        const QString stored = ProtectSecret(clear);
        EXPECT_TRUE(IsProtectedSecret(stored)) << c.name;
        EXPECT_FALSE(stored.contains(clear)) << c.name;
        // The room is reckoned from the UTF-8 bytes, not the characters: the accented case has 14
        // characters but takes 18 bytes.
        EXPECT_EQ(stored.size(), ProtectedSecretLength(int(clear.toUtf8().size()))) << c.name;
        EXPECT_NE(ProtectSecret(clear), stored) << c.name << ": a fresh nonce every time";
        bool ok = false;
        EXPECT_EQ(UnprotectSecret(stored, &ok), clear) << c.name;
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(ProtectSecret(stored), stored) << c.name << ": never protected twice";
    }
    EXPECT_EQ(ProtectSecret(""), "") << "an empty secret stays empty, so completeness checks still see it";
}

TEST(SecretProtection, ValuesStoredInTheClearByEarlierVersionsReadAsTheyAre)
{
    // Starts false, so that a true afterwards can only have been set by the call.
    bool ok = false;
    EXPECT_EQ(UnprotectSecret("minhasenha", &ok), "minhasenha");
    EXPECT_TRUE(ok);
    EXPECT_EQ(UnprotectSecret("", &ok), "");
    EXPECT_TRUE(ok);
}

TEST(SecretProtection, ADamagedValueOpensToNothing)
{
    const QString stored = ProtectSecret("segredo");
    QString flipped = stored;
    // Changes one character near the end: an A becomes B and anything else becomes A, so the value
    // is sure to differ.
    const qsizetype at = flipped.size() - 8;
    flipped[at] = flipped[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // The damages are a changed character, a lost tail, a prefix with nothing after it and a
    // prefix followed by unusable text.
    for (const QString& bad : {flipped, stored.left(stored.size() - 10), QString("{tvs1}"), QString("{tvs1}!!!")}) {
        bool ok = true;
        EXPECT_TRUE(UnprotectSecret(bad, &ok).isEmpty()) << bad.toStdString();
        EXPECT_FALSE(ok) << bad.toStdString();
    }
}
