#pragma once
// Zip files through libzip: a new archive of whole files (each deflated under its
// own file name; large files go zip64 by themselves), and the way back for a single
// entry. Never throw: failures are false with libzip's or the system's message.

#include <QString>
#include <QStringList>

// Writes `zipPath` anew (replacing a file there) with the given files.
bool ZipFiles(const QString& zipPath, const QStringList& files, QString* error = nullptr);

// The entry names of an archive; empty when it cannot be read.
QStringList ZipEntryNames(const QString& zipPath);

// Writes the entry `entryName` of the archive to `targetPath`.
bool UnzipEntry(const QString& zipPath, const QString& entryName, const QString& targetPath, QString* error = nullptr);
