#pragma once
// What a DbConnection attaches with. Dialect 3, character set UTF8, read-committed
// (record version) transactions that wait on locks, and whole blobs are fixed by the
// layer; the rest is the caller's (user and password come from TConfig).

#include <QString>

struct DbConnectionParams {
    // A plain file path opens the database embedded; "host:path" (or "host/port:path")
    // goes to a server.
    QString database;
    QString user;
    QString password;
    QString role;
    // Seconds a statement waits for a row another transaction holds before it fails
    // with a lock time-out (DbError::isLockTimeout), so one stuck terminal cannot hang
    // the others for ever. 0 fails at once; a negative value waits without limit.
    int lockTimeoutSeconds = 30;
    // Seconds to wait for a server to answer the attach (remote databases only).
    int connectTimeoutSeconds = 10;
};
