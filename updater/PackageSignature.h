#pragma once
// Checks a package against its detached signature (the file beside it, ".sig")
// with the maker's public key (PEM). Ed25519 keys sign the package's bytes
// themselves; RSA and EC keys sign their SHA-256 digest. How a package is signed:
// updater/tools/sign-package.sh. Thread-safe; never throws.

#include <QString>

// True when `signaturePath` holds a valid signature of `packagePath` by the key in
// `publicKeyPath`; otherwise false with the reason in *error.
bool VerifyPackageSignature(const QString& packagePath, const QString& signaturePath, const QString& publicKeyPath,
                            QString* error);
