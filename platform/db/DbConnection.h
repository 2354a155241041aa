#pragma once
// The Firebird data layer: one attachment to one database, with the statements,
// transactions and results made from it. This is the header to include.
//
//     DbConnectionParams p;
//     p.database = Config().Database;            // a path (embedded) or host:path
//     p.user = Config().User_Name;
//     p.password = Config().Password;
//     DbConnection db(p);                        // throws DbError when it cannot attach
//
//     // one statement in its own automatic transaction (execute + commit)
//     db.execute("UPDATE PRODUCT SET PRD_PRICE = :PRICE WHERE PRD_ID = :ID",
//                {{"PRICE", QVariant::fromValue(Money::fromInt(5))}, {"ID", 42}});
//     DbResult r = db.query("SELECT PRD_ID, PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", 42}});
//     if (!r.isEmpty()) qDebug() << r.value(0, "PRD_DESCRIPTION").toString();
//
//     // several statements that stand or fall together
//     DbTransaction tx = db.begin();
//     DbStatement ins = db.prepare("INSERT INTO T (A, B) VALUES (:A, :B)");
//     for (...) ins.execute(tx, QVariantList{a, b});   // values in parameterNames() order
//     tx.commit();                                     // leaving scope uncommitted rolls back
//
//     try { ... } catch (const DbError& e) { if (e.isUniqueViolation()) ...; WriteLog(e.message()); }
//
// A connection and everything made from it is used by one thread at a time; separate
// connections may run on separate threads. Non-copyable, movable. Every call but
// close(), ping(), the accessors and the destructor throws DbError.

#include "platform/db/DbColumn.h"
#include "platform/db/DbConnectionParams.h"
#include "platform/db/DbCursor.h"
#include "platform/db/DbError.h"
#include "platform/db/DbResult.h"
#include "platform/db/DbStatement.h"
#include "platform/db/DbTransaction.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class DbConnection final
{
public:
    DbConnection();
    // Attaches at once.
    explicit DbConnection(const DbConnectionParams& params);
    ~DbConnection();
    DbConnection(DbConnection&&) noexcept;
    DbConnection& operator=(DbConnection&&) noexcept;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Closes any attachment held, then attaches with `params`.
    void open(const DbConnectionParams& params);
    // Rolls back open transactions and detaches; the objects made from the connection
    // become inert (their calls throw, their destructors are harmless).
    void close() noexcept;
    bool isOpen() const;
    // Asks the server whether the attachment is still alive; false when it is closed
    // or lost.
    bool ping() noexcept;

    const DbConnectionParams& params() const;
    // Lock time-out of transactions started from now on (see DbConnectionParams).
    void setLockTimeout(int seconds);
    int lockTimeout() const;

    DbTransaction begin(const DbTransactionOptions& options = {});
    DbStatement prepare(const QString& sql);
    // A statement prepared on first use and kept with the connection until it closes
    // (prepared again after a reconnect): for fixed statements that shared routines
    // run again and again, such as the key draws. Never for text that varies.
    DbStatement& prepareOnce(const QString& sql);

    // One statement in its own automatic transaction; the rows it touched.
    qint64 execute(const QString& sql, const QVariantMap& params = {});
    // The whole result of one statement in its own automatic transaction.
    DbResult query(const QString& sql, const QVariantMap& params = {});
    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant queryValue(const QString& sql, const QVariantMap& params = {});
    // Runs the text unprepared and unparsed (no parameters), then commits.
    void executeDirect(const QString& sql);

    // While a transaction is joined, the one-statement calls above and a prepared
    // statement run or opened without a transaction work inside it and commit
    // nothing: a batch of saves whose every check must see the batch's own rows, and
    // one commit for all of them. begin() still starts transactions of their own (key
    // draws stay short). The join ends with leaveTransaction(), and by itself once the
    // transaction commits or rolls back. joinedTransaction() is a handle on the same
    // transaction (inactive when none is joined): for layers that open their own
    // work inside it; it never commits it on their behalf.
    void joinTransaction(const DbTransaction& tx);
    void leaveTransaction() noexcept;
    DbTransaction joinedTransaction() const;

    struct Impl;
    std::shared_ptr<Impl> impl() const { return d; }

private:
    std::shared_ptr<Impl> d;
};
