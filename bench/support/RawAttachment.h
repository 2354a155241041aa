#pragma once
// One attachment on the vendor interfaces, for the hand-written loops a benchmark
// sets the data layer against. Owns the attachment and its status; calls throw
// Firebird::FbException.

#include <QString>

#include <firebird/Interface.h>

class RawAttachment final
{
public:
    // Attaches to `path` as SYSDBA in UTF8.
    explicit RawAttachment(const QString& path);
    ~RawAttachment();
    RawAttachment(const RawAttachment&) = delete;
    RawAttachment& operator=(const RawAttachment&) = delete;

    // A read-committed (record version) write transaction that waits on locks.
    Firebird::ITransaction* begin();

    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* st0 = master->getStatus();
    Firebird::ThrowStatusWrapper st{st0};
    Firebird::IAttachment* att = nullptr;
};
