#pragma once
// Zip files through libzip: a new archive of whole files (each deflated under its
// own file name; large files go zip64 by themselves), the way back for a single
// entry, and a whole archive unpacked into a folder it cannot leave.
// Never throw: failures are false with libzip's or the system's message.

#include <QString>
#include <QStringList>

#include <functional>

// Writes `zipPath` anew (replacing a file there) with the given files.
bool ZipFiles(const QString& zipPath, const QStringList& files, QString* error = nullptr);

// The entry names of an archive; empty when it cannot be read.
QStringList ZipEntryNames(const QString& zipPath);

// Writes the entry `entryName` of the archive to `targetPath`.
bool UnzipEntry(const QString& zipPath, const QString& entryName, const QString& targetPath, QString* error = nullptr);

// Progress of UnzipArchive: the entry being written (its name as stored: UTF-8, or
// the Windows code page when it is not valid UTF-8), the bytes written of it and its
// size. Answering false stops the unpacking, which then fails.
using UnzipProgress = std::function<bool(const QString& entry, qint64 written, qint64 size)>;

// Writes every entry of the archive below `folder` (created when missing). The
// archive is checked whole before anything is written: an entry that would land
// outside the folder (an absolute name, a drive letter, a ".." step, a backslash
// taken as a separator), a link, or a name used both as a file and as a folder
// refuses the archive. An entry whose bytes do not match its checksum fails it.
// On failure the files written so far stay for the caller to remove.
bool UnzipArchive(const QString& zipPath, const QString& folder, const UnzipProgress& progress = {},
                  QString* error = nullptr);
