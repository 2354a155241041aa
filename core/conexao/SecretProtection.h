#pragma once
// The one reversible protection of stored settings secrets (e-mail and proxy
// passwords, the certificate password, a terminal's codes, customers' access
// passwords), the same in the back office and the point of sale: AES-256-GCM with a
// fresh nonce per value, written as "{tvs1}" + base64(nonce | cipher text | tag).
// The key is the SHA-256 of a pass phrase: the build setting TIVRA_SECRET_KEY,
// overridden at run time by the environment variable of that name. A value without
// the prefix is one stored in the clear by an earlier version and reads as it is.
// Thread-safe; never throws; never logs a secret.

#include <QString>

// Empty stays empty; an already protected value is returned unchanged.
QString ProtectSecret(const QString& clear);
// The clear text. A protected value that does not open (another key, a damaged
// value) gives the empty text and *ok false.
QString UnprotectSecret(const QString& stored, bool* ok = nullptr);
bool IsProtectedSecret(const QString& stored);

// Length of the protected form of a clear text of `utf8Bytes` bytes: what a column
// must hold.
int ProtectedSecretLength(int utf8Bytes);
