/*
 * Follows a proof of the operator from issue to use: a token is issued for a user, then consumed
 * with a user and a time, and the answer says why it was refused. The tests pass their own times
 * instead of waiting, and look into the handover folder to see what is stored. The last lines
 * cover the environment variable that carries a token.
 */
#include "core/system/OperatorProof.h"

#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(OperatorProof, ServesOnceForItsUserWhileFresh)
{
    const QDateTime issued = QDateTime::currentDateTimeUtc();
    const struct {
        const char* name;
        int presentedFor;
        int secondsLater;
        OperatorProofCheck expected;
    } cases[] = {
        {"accepted", 7, 5, OperatorProofCheck::Accepted},
        {"expired", 7, kOperatorProofSeconds + 1, OperatorProofCheck::Expired},
        {"other user", 1, 5, OperatorProofCheck::OtherUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new token, since the first attempt uses it up.
        const QString token = IssueOperatorProof(7, issued);
        ASSERT_EQ(token.size(), 64);
        EXPECT_EQ(ConsumeOperatorProof(token, c.presentedFor, issued.addSecs(c.secondsLater)), c.expected);
        // Whatever the answer, the proof is gone.
        EXPECT_EQ(ConsumeOperatorProof(token, 7, issued), OperatorProofCheck::Missing);
    }
    EXPECT_EQ(ConsumeOperatorProof(QString(), 7, issued), OperatorProofCheck::Missing);
    // The right length, but never issued; the next line tries a text shaped like a path.
    EXPECT_EQ(ConsumeOperatorProof(QString(64, 'a'), 7, issued), OperatorProofCheck::Missing);
    EXPECT_EQ(ConsumeOperatorProof(QStringLiteral("../../Zafiranta.ini"), 7, issued), OperatorProofCheck::Missing);
}

TEST(OperatorProof, KeepsOnlyDigestsInAPrivateFolder)
{
    const QString token = IssueOperatorProof(3);
    const QDir dir(ProgramDir() + QStringLiteral("/handover"));
    const QFileInfo folder(dir.path());
    // Neither the group nor others may have the read permission.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    for (const QString& name : dir.entryList(QDir::Files)) {
        EXPECT_NE(name, token);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(token.toLatin1()));
    }
    // A proof left behind expires and is swept away by the next one.
    const QString old = IssueOperatorProof(3, QDateTime::currentDateTimeUtc().addSecs(-3600));
    IssueOperatorProof(4);
    // Missing, not Expired: issuing the proof for user 4 had already removed the old one, while
    // the fresh token of user 3 is still accepted below.
    EXPECT_EQ(ConsumeOperatorProof(old, 3), OperatorProofCheck::Missing);
    EXPECT_EQ(ConsumeOperatorProof(token, 3), OperatorProofCheck::Accepted);

    qputenv(kOperatorProofVariable, "abc");
    EXPECT_EQ(TakeOperatorProofFromEnvironment(), QStringLiteral("abc"));
    // Taking the token also clears the variable, so a second read finds nothing and programs
    // started later do not inherit it.
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOperatorProofVariable));
}
