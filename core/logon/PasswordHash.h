#pragma once
// Stored user passwords: a salted, slow hash (PBKDF2-HMAC-SHA256) written as one text
// "pbkdf2$<iterations>$<salt>$<hash>" (salt and hash in Base64), so that a copy of the
// USERS table gives nobody the passwords back. Values written by earlier versions
// (the reversible scramble of Scramble.h) are still recognised so that they can be
// checked once and replaced. Pure functions; never throw.

#include <QString>

// Iterations of new hashes. The count travels inside every stored text, so raising
// it later leaves older hashes readable.
inline constexpr int kPasswordHashIterations = 310000;

// What the password fields take: upper-case text of at most six characters.
inline constexpr int kPasswordMaxLength = 6;

// The typed text as it is hashed and compared: upper case, as the fields force it.
QString NormalizeTypedPassword(const QString& typed);

// A new hash of the normalised text with a fresh random salt; empty only when the
// system's random source failed.
QString HashPassword(const QString& typed, int iterations = kPasswordHashIterations);

// True when `stored` has the form HashPassword writes.
bool IsPasswordHash(const QString& stored);

// True when the typed text matches the stored value: a hash of it, or (legacy) its
// scrambled form. `legacy`, when given, tells which form matched. An empty typed text
// or an empty stored value never matches.
bool VerifyPassword(const QString& typed, const QString& stored, bool* legacy = nullptr);

// The work of checking one password against a stored hash of the current iteration
// count, for an answer that had no hash to check: a login that does not exist (or
// holds no hash) must take as long to refuse as one that does.
void SpendPasswordCheck(const QString& typed);

// Iterations of the hash function this process ran so far, hashing and checking.
qint64 PasswordHashIterationsRun();
