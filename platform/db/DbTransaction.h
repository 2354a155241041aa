#pragma once
// An explicit transaction (read committed, record version, waiting on locks up to the
// connection's lock time-out unless the options say otherwise). A transaction that
// leaves scope neither committed nor rolled back is rolled back; so is every open
// transaction when its connection closes. No commit-retaining: after commit() or
// rollback() the object is inactive and further use throws.
// Non-copyable, movable; must not outlive its connection. Calls throw DbError; the
// destructor and rollback() never throw.

#include "platform/db/DbCursor.h"
#include "platform/db/DbResult.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class DbConnection;
class DbStatement;

struct DbTransactionOptions {
    bool readOnly = false;
    // Overrides the connection's lock time-out for this transaction (seconds; 0 = no
    // wait, negative = wait without limit).
    std::optional<int> lockTimeoutSeconds;
    // Tables reserved for protected writing: other transactions may read them but no
    // other transaction may write them (and no other may reserve them) until this one
    // ends; starting waits, up to the lock time-out, for writers already at work.
    // For rare steps that must be alone on a table, such as creating a missing row
    // that has no unique key to guard it.
    QStringList protectedWriteTables;
    // Tables reserved for protected reading: other transactions may read them, and
    // reserve them for reading too, but none may write them or reserve them for
    // writing until this one ends. A read-only read-committed transaction holding such
    // a reservation is a marker that may live for long: the server counts it as
    // committed from its start, so it keeps no record version alive.
    QStringList protectedReadTables;
};

class DbTransaction final
{
public:
    DbTransaction();
    ~DbTransaction();
    DbTransaction(DbTransaction&&) noexcept;
    DbTransaction& operator=(DbTransaction&&) noexcept;
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    bool isActive() const;
    void commit();
    void rollback() noexcept;

    // Prepares and runs one statement inside this transaction.
    qint64 execute(const QString& sql, const QVariantMap& params = {});
    DbResult query(const QString& sql, const QVariantMap& params = {});
    // Runs the text unprepared and unparsed (no parameters).
    void executeDirect(const QString& sql);

    // Savepoints inside the transaction, named with letters, digits and '_' (a
    // letter first; any other name throws before reaching the server). Rolling back
    // to one undoes what followed it and keeps it set; releasing it keeps the work
    // and forgets the point (and those set after it).
    void setSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);
    void releaseSavepoint(const QString& name);

    struct Impl;
    explicit DbTransaction(std::shared_ptr<Impl> impl);
    Impl* impl() const { return d.get(); }
    const std::shared_ptr<Impl>& sharedImpl() const { return d; }

private:
    std::shared_ptr<Impl> d;
};
