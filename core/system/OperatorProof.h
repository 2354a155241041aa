#pragma once
// The proof with which the back office hands its logged-on user over to the point
// of sale it starts: a random one-time token, valid for kOperatorProofSeconds, that
// goes to the new program in its environment (never on its command line, which
// other users of the machine can read) while the program folder keeps only its
// digest, the user's id and the expiry, in a file of a folder only this user may
// read. The point of sale consumes it once: the file is removed before the token is
// believed, so it never serves twice, and a token for another user, an expired one
// or one whose file is gone is no proof (the counter then asks the password).
// UI thread; never throws.

#include <QDateTime>
#include <QString>

inline constexpr int kOperatorProofSeconds = 60;
// The environment variable the token travels in.
inline constexpr const char* kOperatorProofVariable = "TIVRA_OPERATOR_PROOF";

// A new token for `userId`; empty when the proof could not be written (the day log
// says why). Proofs left expired by earlier starts are removed.
QString IssueOperatorProof(int userId, const QDateTime& now = QDateTime::currentDateTimeUtc());

enum class OperatorProofCheck {
    Accepted,
    Missing,   // no token, or no proof of that token (used, never issued)
    Expired,
    OtherUser, // issued for another user
};

OperatorProofCheck ConsumeOperatorProof(const QString& token, int userId,
                                        const QDateTime& now = QDateTime::currentDateTimeUtc());

// The token handed to this program (the variable is cleared, so nothing this
// program starts inherits it); empty when none.
QString TakeOperatorProofFromEnvironment();
