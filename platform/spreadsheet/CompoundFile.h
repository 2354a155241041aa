#pragma once
// The container of .xls files, and of .xlsx files saved with a password, which are
// then no zip but a compound file holding an encrypted package. Pure functions on
// file contents; never throw.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The first bytes of a compound file.
bool IsCompoundFileSignature(const QByteArray& head);

// True when the compound file at `path` names a stream "EncryptedPackage" or
// "EncryptionInfo" in its directory: a workbook encrypted with a password.
bool HasEncryptedPackage(const QString& path);

// One stream of a compound file, read through its sector chain. Everything the
// stream depends on is checked on the way, so that a damaged file is told from a
// short one: the header, the allocation tables and their own chains, the directory,
// and the stream's chain (no sector outside the file, none twice, none free, and
// exactly as many sectors as its recorded length needs).
struct CompoundStream
{
    enum class Status {
        Read,      // `data` holds the stream
        Missing,   // a sound file without any of the streams asked for
        Damaged,   // `fault` says what does not add up
        TooLarge,  // longer than the limit asked for
    };
    Status status = Status::Missing;
    QString name;      // the stream's name as the directory spells it
    QByteArray data;
    QString fault;     // Portuguese, for the error's detail
};

// The first stream named one of `names` (compared without case), in the order of
// `names`.
CompoundStream ReadCompoundStream(const QString& path, const QStringList& names, qint64 byteLimit);
