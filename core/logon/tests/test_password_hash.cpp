// Stored password forms: new hashes, the scrambled values of earlier versions, and
// damaged or empty values that must never let anyone in.
#include "core/base/Scramble.h"
#include "core/logon/PasswordHash.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks how passwords are stored and compared, without a database. HashPassword() makes a text of
// four parts joined by "$", which carries its own iteration count, and VerifyPassword() reads that
// form as well as the scrambled one of EncodePassword(). Its optional third argument reports
// whether a match came from the scrambled form.
TEST(PasswordHash, HashHasItsTextFormAndAFreshSaltEachTime)
{
    const QString a = HashPassword(QStringLiteral("ABC123"));
    const QString b = HashPassword(QStringLiteral("ABC123"));
    ASSERT_TRUE(IsPasswordHash(a));
    const QStringList parts = a.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2"));
    EXPECT_EQ(parts[1].toInt(), kPasswordHashIterations);
    // The same password twice gives different texts, so stored values cannot be compared with each
    // other; only VerifyPassword() can tell a match.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(QStringLiteral("ABC123")));
    EXPECT_FALSE(a.contains(EncodePassword(QStringLiteral("ABC123"))));
    EXPECT_LE(a.size(), 200); // USERS.USU_PASSWORD
}

TEST(PasswordHash, VerifyAcceptsOnlyTheRightTextInEitherStoredForm)
{
    const QString hashed = HashPassword(QStringLiteral("SENHA1"), 1000);
    const QString scrambled = EncodePassword(QStringLiteral("SENHA1"));
    QString damaged = hashed;
    // Swaps one character for "A", or for "B" if it already is "A", so the value always changes
    // while its length and its four parts stay intact.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    struct Case {
        const char* name;
        QString stored;
        QString typed;
        bool match;
        // True only for a match in the scrambled form; a failed comparison leaves it false even if
        // the stored value is scrambled.
        bool legacy;
    } cases[] = {
        {"hash, same text", hashed, QStringLiteral("SENHA1"), true, false},
        {"hash, typed in lower case", hashed, QStringLiteral("senha1"), true, false},
        {"hash, other text", hashed, QStringLiteral("SENHA2"), false, false},
        {"hash, prefix of the text", hashed, QStringLiteral("SENHA"), false, false},
        {"scrambled, same text", scrambled, QStringLiteral("SENHA1"), true, true},
        {"scrambled, lower case", scrambled, QStringLiteral("senha1"), true, true},
        {"scrambled, other text", scrambled, QStringLiteral("SENHA2"), false, false},
        {"scrambled with trailing blanks", scrambled + QStringLiteral("  "), QStringLiteral("SENHA1"), true, true},
        {"damaged hash", damaged, QStringLiteral("SENHA1"), false, false},
        {"hash without its parts", QStringLiteral("pbkdf2$1000$"), QStringLiteral("SENHA1"), false, false},
        {"absurd iteration count", QStringLiteral("pbkdf2$999999999$AAAA$") + hashed.section(QLatin1Char('$'), 3),
         QStringLiteral("SENHA1"), false, false},
        {"empty stored value, empty text", QString(), QString(), false, false},
        {"empty stored value, some text", QString(), QStringLiteral("X"), false, false},
        {"stored value, empty text", hashed, QString(), false, false},
    };
    for (const Case& c : cases) {
        // Starts as true so that VerifyPassword() must write false itself, also on its failing
        // paths.
        bool legacy = true;
        EXPECT_EQ(VerifyPassword(c.typed, c.stored, &legacy), c.match) << c.name;
        EXPECT_EQ(legacy, c.legacy) << c.name;
    }
}

// VerifyPassword() is not told the count: it takes 2000 from the stored text, so hashes made with
// another count go on matching when the default changes.
TEST(PasswordHash, IterationCountTravelsWithTheHash)
{
    const QString older = HashPassword(QStringLiteral("ABC"), 2000);
    EXPECT_TRUE(older.startsWith(QStringLiteral("pbkdf2$2000$")));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("ABC"), older));
}

} // namespace
