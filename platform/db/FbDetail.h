#pragma once
// Private to platform/db: the Firebird objects behind the public classes and the
// shared conversions. Included by the layer's .cpp files only; nothing outside this
// folder may include it (it pulls in the vendor headers).

#include "platform/db/DbColumn.h"
#include "platform/db/DbConnectionParams.h"
#include "platform/db/DbCursor.h"
#include "platform/db/DbError.h"
#include "platform/db/DbNamedParams.h"
#include "platform/db/DbStatement.h"
#include "platform/db/DbTransaction.h"
#include "platform/db/DbConnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <firebird/Interface.h>

#include <chrono>
#include <memory>
#include <vector>

namespace fbd {

using Firebird::IAttachment;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;
using Firebird::CheckStatusWrapper;

Firebird::IMaster* master();
Firebird::IUtil* util();

// A DbError from a Firebird status (codes, SQLCODE, SQLSTATE, formatted text).
DbError errorFrom(const IStatus* status, const QString& sql);
DbError errorFrom(const Firebird::FbException& e, const QString& sql);

// How a column's bytes in the message turn into a QVariant.
enum class Decode : unsigned char {
    Null, Short, Long, Int64, ScaledShort, ScaledLong, ScaledInt64, Float, Double,
    Text, TextOctets, Varying, VaryingOctets, TextBlob, Blob, Date, Time, Timestamp, Boolean,
    Unsupported,
};

struct OutSlot {
    Decode decode = Decode::Unsupported;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;     // bytes
    int decimals = 0;        // scaled integers
    int charLength = 0;      // CHAR: characters to keep
};

struct InSlot {
    unsigned type = 0;       // SQL_* without the nullable bit
    int subType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;
    int decimals = 0;        // scale of NUMERIC/DECIMAL parameters, positive
    unsigned charSet = 0;
};

// Columns of a message, with their decoders.
void describe(ThrowStatusWrapper* st, IMessageMetadata* meta, QList<DbColumn>* columns, std::vector<OutSlot>* outs);

class ConnChild;

} // namespace fbd

struct DbConnection::Impl {
    Impl();
    ~Impl();

    fbd::IStatus* status = nullptr;
    fbd::ThrowStatusWrapper st;
    fbd::IStatus* quietStatus = nullptr;
    fbd::CheckStatusWrapper quiet;  // for calls that must not throw

    fbd::IAttachment* att = nullptr;
    DbConnectionParams params;
    int lockTimeout = 30;
    std::vector<unsigned char> defaultTpb;

    // Live objects holding server handles, dropped when the connection closes.
    std::vector<fbd::ConnChild*> children;
    // The transaction one-statement calls join (DbConnection::joinTransaction).
    std::weak_ptr<DbTransaction::Impl> joined;

    // The joined transaction while it is still active, else null.
    std::shared_ptr<DbTransaction::Impl> joinedTransaction() const;

    // DbConnection::prepareOnce; emptied when the connection closes (its statements
    // hold the connection, so the cache must not outlive an attachment).
    QHash<QString, std::shared_ptr<DbStatement>> statementCache;

    void requireOpen(const QString& sql = QString()) const;
    void closeAll() noexcept;
    fbd::ITransaction* startTransaction(const DbTransactionOptions* options);
    int lockTimeoutOf(const DbTransactionOptions* options) const;
    void rebuildDefaultTpb();
};

namespace fbd {

// Something that holds server handles of a connection: told to let them go (rolled
// back, freed, closed) when the connection closes before it.
class ConnChild
{
public:
    explicit ConnChild(std::shared_ptr<DbConnection::Impl> c);
    virtual ~ConnChild();
    ConnChild(const ConnChild&) = delete;
    ConnChild& operator=(const ConnChild&) = delete;
    // 0 cursors first, 1 statements, 2 transactions last.
    virtual int closeOrder() const = 0;
    virtual void dropServerHandles() noexcept = 0;

    std::shared_ptr<DbConnection::Impl> conn;
};

// Reads a whole blob.
QByteArray readBlob(DbConnection::Impl& c, ITransaction* tra, const unsigned char* blobId);

// Decodes one column of the current row; throws DbError on a value QVariant/Money
// cannot hold.
QVariant decode(const OutSlot& s, const unsigned char* row, DbConnection::Impl& c, ITransaction* tra);

} // namespace fbd

struct DbTransaction::Impl final : fbd::ConnChild {
    using ConnChild::ConnChild;
    ~Impl() override;
    int closeOrder() const override { return 2; }
    void dropServerHandles() noexcept override;
    void requireActive(const QString& sql = QString()) const;

    fbd::ITransaction* tra = nullptr;
    int lockTimeout = 0;
    // SAVEPOINT, ROLLBACK TO and RELEASE statements, each prepared once: a batch sets
    // and releases the same points row after row.
    std::vector<std::unique_ptr<DbStatement::Impl>> savepointStatements;
};

struct DbStatement::Impl final : fbd::ConnChild {
    using ConnChild::ConnChild;
    ~Impl() override;
    int closeOrder() const override { return 1; }
    void dropServerHandles() noexcept override;

    // Prepares `sql` in `tra`.
    void prepare(const QString& sql, fbd::ITransaction* tra);
    // Fills the input buffer; blobs are created in `tra`.
    void bind(const QVariantMap& params, fbd::ITransaction* tra);
    void bind(const QVariantList& values, fbd::ITransaction* tra);
    void bindValue(int slot, const QVariant& v, fbd::ITransaction* tra);
    // `lockTimeout` is the transaction's, to tell a wait that ran out from a conflict.
    qint64 run(fbd::ITransaction* tra, int lockTimeout);
    DbResult runQuery(fbd::ITransaction* tra, int lockTimeout);
    fbd::IResultSet* openCursor(fbd::ITransaction* tra);
    void requireValid() const;

    fbd::IStatement* stmt = nullptr;
    QString sql;
    DbNamedSql named;
    unsigned type = 0;
    bool select = false;
    bool dml = false;  // INSERT/UPDATE/DELETE/MERGE: RETURNING yields a row only when one was touched

    fbd::IMessageMetadata* inMeta = nullptr;
    std::vector<fbd::InSlot> in;
    std::vector<unsigned char> inBuf;

    fbd::IMessageMetadata* outMeta = nullptr;
    QList<DbColumn> columns;
    std::vector<fbd::OutSlot> out;
    std::vector<unsigned char> outBuf;
};

struct DbCursor::Impl final : fbd::ConnChild {
    using ConnChild::ConnChild;
    ~Impl() override;
    int closeOrder() const override { return 0; }
    void dropServerHandles() noexcept override;
    void finish();  // closes the server cursor and commits an own transaction

    std::shared_ptr<DbStatement::Impl> statement;
    std::shared_ptr<DbTransaction::Impl> outerTx;  // keeps an explicit transaction's handle alive
    fbd::ITransaction* ownTra = nullptr;            // the automatic transaction, when any
    fbd::ITransaction* tra = nullptr;               // the one read in (blobs)
    fbd::IResultSet* rs = nullptr;
    std::vector<unsigned char> buf;
    bool onRow = false;
};

namespace fbd {

// Runs f, turning a Firebird exception into DbError and naming the statement in a
// DbError that lacks one.
template <typename F>
decltype(auto) guarded(const QString& sql, F&& f)
{
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw errorFrom(e, sql);
    } catch (DbError& e) {
        if (e.statement().isEmpty() && !sql.isEmpty())
            e.setStatement(sql);
        throw;
    }
}

// Whether the transaction of that number is still at work (as far as the monitoring
// tables show it to this user).
bool transactionActive(DbConnection::Impl& c, std::int64_t number);

// Runs a statement step that may wait on row locks. Firebird 3 reports a row wait
// that ran out with the codes of an update conflict; in read committed a conflict
// means the holder committed while we waited, a time-out that it is still at work.
// Its timer counts whole seconds, so a wait shorter than (time-out - 1) s surely
// ended with the holder; otherwise the holder's state decides. Without waiting
// (time-out 0) a conflict always means the holder is at work.
template <typename F>
decltype(auto) waiting(DbConnection::Impl& c, int lockTimeout, F&& f)
{
    const auto started = std::chrono::steady_clock::now();
    try {
        return f();
    } catch (DbError& e) {
        if (e.isUpdateConflict()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
            if (lockTimeout == 0)
                e.setLockWaitExpired(true);
            else if (lockTimeout > 0 && ms >= qint64(lockTimeout - 1) * 1000)
                e.setLockWaitExpired(transactionActive(c, e.concurrentTransaction()));
        }
        throw;
    }
}

// True when the quiet status holds an error.
inline bool failed(CheckStatusWrapper& s)
{
    return (s.getState() & IStatus::STATE_ERRORS) != 0;
}

} // namespace fbd
