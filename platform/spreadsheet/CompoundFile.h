#pragma once
// The container of .xls files, and of .xlsx files saved with a password, which are
// then no zip but a compound file holding an encrypted package. Pure functions on
// file contents; never throw.

#include <QByteArray>
#include <QString>

// The first bytes of a compound file.
bool IsCompoundFileSignature(const QByteArray& head);

// True when the compound file at `path` names a stream "EncryptedPackage" or
// "EncryptionInfo" in its directory: a workbook encrypted with a password.
bool HasEncryptedPackage(const QString& path);
