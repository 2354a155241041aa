#pragma once
// A database taken off line and brought back through a services manager, so that no
// program stays attached while the server works on the file (a schema upgrade, a
// procedure refresh). The manager and path are those of ServiceAddressFor, or the
// manager of another machine for the same path. The calling thread waits at most
// `timeoutMs`. Throws FbServiceError when the manager cannot be reached, refuses the
// log-in, the server ends the action with an error, or it does not end in time.

#include <QString>

// Full shut-down: new attachments are refused, those there end after `graceSeconds`.
void FbShutdownDatabase(const QString& manager, const QString& path, const QString& user, const QString& password,
                        int graceSeconds, int timeoutMs);

// Back to normal work.
void FbBringDatabaseOnline(const QString& manager, const QString& path, const QString& user, const QString& password,
                           int timeoutMs);
