/*
 * Owns one Firebird attachment and hands out the transactions and statements that run on it. The
 * state sits in a shared Impl, which those transactions and statements also receive, so closing
 * goes through Impl::closeAll() rather than waiting for the last owner. open() must succeed before
 * begin() or prepare() can work. The one-statement calls first look for a joined transaction and
 * run inside it without committing; otherwise they begin one, run and commit. Calls that may throw
 * report through st, the noexcept ones through quiet.
 */
#include "platform/db/DbConnection.h"

#include "platform/db/FbDetail.h"

#include <QFile>

#include <algorithm>
#include <utility>

using namespace Firebird;
using fbd::guarded;

namespace {

// Builds the parameter block of a read-committed transaction. A lockTimeout of 0 gives nowait, 30
// gives wait plus a lock_timeout of 30, and -1 gives wait alone, which has no limit.
std::vector<unsigned char> buildTpb(ThrowStatusWrapper* st, bool readOnly, int lockTimeout, const QStringList& tables,
                                    const QStringList& readTables = {})
{
    IXpbBuilder* b = fbd::util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
    std::vector<unsigned char> bytes;
    try {
        b->insertTag(st, readOnly ? isc_tpb_read : isc_tpb_write);
        b->insertTag(st, isc_tpb_read_committed);
        b->insertTag(st, isc_tpb_rec_version);
        if (lockTimeout == 0) {
            b->insertTag(st, isc_tpb_nowait);
        } else {
            b->insertTag(st, isc_tpb_wait);
            if (lockTimeout > 0)
                b->insertInt(st, isc_tpb_lock_timeout, lockTimeout);
        }
        for (const QString& t : tables) {
            // The protected tag qualifies the table lock just before it, so the two must stay
            // paired in this order.
            b->insertString(st, isc_tpb_lock_write, t.toUtf8().constData());
            b->insertTag(st, isc_tpb_protected);
        }
        for (const QString& t : readTables) {
            b->insertString(st, isc_tpb_lock_read, t.toUtf8().constData());
            b->insertTag(st, isc_tpb_protected);
        }
        // The buffer belongs to the builder, so the bytes are copied out before dispose().
        const unsigned char* buf = b->getBuffer(st);
        bytes.assign(buf, buf + b->getBufferLength(st));
    } catch (...) {
        b->dispose();
        throw;
    }
    b->dispose();
    return bytes;
}

} // namespace

void DbConnection::Impl::requireOpen(const QString& sql) const
{
    if (!att)
        throw DbError::usage(QStringLiteral("the database connection is not open"), sql);
}

void DbConnection::Impl::closeAll() noexcept
{
    // Destroyed last, once every handle is dropped.
    const QHash<QString, std::shared_ptr<DbStatement>> cached = std::exchange(statementCache, {});
    // Handles are dropped in ascending closeOrder(), and only then is the database detached; a
    // child reporting a number outside 0 to 2 would be skipped.
    for (int order = 0; order <= 2; ++order) {
        const std::vector<fbd::ConnChild*> snapshot = children;
        for (fbd::ConnChild* c : snapshot)
            if (c->closeOrder() == order)
                c->dropServerHandles();
    }
    if (att) {
        // A successful detach also releases the interface, so release() is needed only when it
        // fails.
        att->detach(&quiet);
        if (fbd::failed(quiet))
            att->release();
        att = nullptr;
    }
}

// Keeps a ready block for transactions without special options. It has lockTimeout baked in, so it
// must be rebuilt whenever that changes, as open() and setLockTimeout() do.
void DbConnection::Impl::rebuildDefaultTpb()
{
    defaultTpb = guarded(QString(), [&] { return buildTpb(&st, false, lockTimeout, {}); });
}

ITransaction* DbConnection::Impl::startTransaction(const DbTransactionOptions* o)
{
    requireOpen();
    return guarded(QString(), [&] {
        // An explicit time-out of 0 still counts as set, because the optional holds a value, so it
        // gets a block of its own instead of the default one.
        if (!o
            || (!o->readOnly && !o->lockTimeoutSeconds && o->protectedWriteTables.isEmpty()
                && o->protectedReadTables.isEmpty()))
            return att->startTransaction(&st, unsigned(defaultTpb.size()), defaultTpb.data());
        const auto tpb = buildTpb(&st, o->readOnly, o->lockTimeoutSeconds.value_or(lockTimeout), o->protectedWriteTables,
                                  o->protectedReadTables);
        return att->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    });
}

// Uses the same fallback as startTransaction(), so the value begin() records matches the one sent
// to the server.
int DbConnection::Impl::lockTimeoutOf(const DbTransactionOptions* o) const
{
    return o && o->lockTimeoutSeconds ? *o->lockTimeoutSeconds : lockTimeout;
}

DbConnection::DbConnection()
    : d(std::make_shared<Impl>())
{
}

DbConnection::DbConnection(const DbConnectionParams& params)
    : DbConnection()
{
    open(params);
}

// A moved-from connection has no Impl. Otherwise statements and transactions may still share it,
// so the close has to be explicit.
DbConnection::~DbConnection()
{
    if (d)
        d->closeAll();
}

DbConnection::DbConnection(DbConnection&&) noexcept = default;

DbConnection& DbConnection::operator=(DbConnection&& o) noexcept
{
    if (this != &o) {
        if (d)
            d->closeAll();
        d = std::move(o.d);
    }
    return *this;
}

void DbConnection::open(const DbConnectionParams& p)
{
    if (!d)
        d = std::make_shared<Impl>();
    d->closeAll();
    // The new parameters stay even if the attach below fails, while att stays null. The time-out
    // replaces one set earlier through setLockTimeout().
    d->params = p;
    d->lockTimeout = p.lockTimeoutSeconds;
    d->rebuildDefaultTpb();
    guarded(QString(), [&] {
        ThrowStatusWrapper* st = &d->st;
        IXpbBuilder* dpb = fbd::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
        try {
            dpb->insertTag(st, isc_dpb_utf8_filename);
            if (!p.user.isEmpty())
                dpb->insertString(st, isc_dpb_user_name, p.user.toUtf8().constData());
            if (!p.password.isEmpty())
                dpb->insertString(st, isc_dpb_password, p.password.toUtf8().constData());
            if (!p.role.isEmpty())
                dpb->insertString(st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
            dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
            dpb->insertInt(st, isc_dpb_sql_dialect, 3);
            if (p.connectTimeoutSeconds > 0)
                dpb->insertInt(st, isc_dpb_connect_timeout, p.connectTimeoutSeconds);
            const QByteArray file = p.database.toUtf8();
            IProvider* prov = fbd::master()->getDispatcher();
            try {
                d->att = prov->attachDatabase(st, file.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
            } catch (...) {
                prov->release();
                throw;
            }
            prov->release();
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
}

void DbConnection::close() noexcept
{
    if (d)
        d->closeAll();
}

DbStatement& DbConnection::prepareOnce(const QString& sql)
{
    d->requireOpen(sql);
    // operator[] adds an empty slot for new text. If prepare() throws, the slot stays empty and
    // the next call tries again. The key is the exact text, so one extra space makes a second
    // entry.
    std::shared_ptr<DbStatement>& slot = d->statementCache[sql];
    if (!slot || !slot->isValid())
        slot = std::make_shared<DbStatement>(prepare(sql));
    // The cache owns the statement; closeAll() empties the cache, after which the reference must
    // not be used.
    return *slot;
}

bool DbConnection::isOpen() const
{
    return d && d->att;
}

bool DbConnection::ping() noexcept
{
    if (!isOpen())
        return false;
    d->att->ping(&d->quiet);
    return !fbd::failed(d->quiet);
}

const DbConnectionParams& DbConnection::params() const
{
    static const DbConnectionParams none;
    return d ? d->params : none;
}

void DbConnection::setLockTimeout(int seconds)
{
    if (!d)
        d = std::make_shared<Impl>();
    d->lockTimeout = seconds;
    d->rebuildDefaultTpb();
}

int DbConnection::lockTimeout() const
{
    return d ? d->lockTimeout : 0;
}

DbTransaction DbConnection::begin(const DbTransactionOptions& options)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the database connection is not open"));
    auto tx = std::make_shared<DbTransaction::Impl>(d);
    tx->tra = d->startTransaction(&options);
    tx->lockTimeout = d->lockTimeoutOf(&options);
    return DbTransaction(std::move(tx));
}

DbStatement DbConnection::prepare(const QString& sql)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the database connection is not open"), sql);
    d->requireOpen(sql);
    // Preparing needs a transaction only to read the metadata; a read-only one is
    // the cheapest the server has.
    DbTransactionOptions ro;
    ro.readOnly = true;
    DbTransaction tx = begin(ro);
    auto s = std::make_shared<DbStatement::Impl>(d);
    s->prepare(sql, tx.impl()->tra);
    tx.commit();
    return DbStatement(std::move(s));
}

qint64 DbConnection::execute(const QString& sql, const QVariantMap& params)
{
    // The temporary handle shares the joined transaction's Impl and no commit follows, so the work
    // stays pending with the rest of the batch.
    if (auto joined = d ? d->joinedTransaction() : nullptr)
        return DbTransaction(std::move(joined)).execute(sql, params);
    DbTransaction tx = begin();
    const qint64 n = tx.execute(sql, params);
    tx.commit();
    return n;
}

DbResult DbConnection::query(const QString& sql, const QVariantMap& params)
{
    if (auto joined = d ? d->joinedTransaction() : nullptr)
        return DbTransaction(std::move(joined)).query(sql, params);
    DbTransaction tx = begin();
    DbResult r = tx.query(sql, params);
    // The rows are already held in r, so ending the transaction does not affect them; if the
    // commit throws, they are not returned.
    tx.commit();
    return r;
}

QVariant DbConnection::queryValue(const QString& sql, const QVariantMap& params)
{
    const DbResult r = query(sql, params);
    return r.isEmpty() || r.columnCount() == 0 ? QVariant() : r.value(0, 0);
}

void DbConnection::executeDirect(const QString& sql)
{
    if (auto joined = d ? d->joinedTransaction() : nullptr) {
        DbTransaction(std::move(joined)).executeDirect(sql);
        return;
    }
    DbTransaction tx = begin();
    tx.executeDirect(sql);
    tx.commit();
}

// The link is weak and does not keep the transaction alive. Null comes back both when the
// transaction is gone and when it has ended, which shows as a null tra.
std::shared_ptr<DbTransaction::Impl> DbConnection::Impl::joinedTransaction() const
{
    std::shared_ptr<DbTransaction::Impl> tx = joined.lock();
    return tx && tx->tra ? tx : nullptr;
}

void DbConnection::joinTransaction(const DbTransaction& tx)
{
    if (!d || !tx.isActive())
        throw DbError::usage(QStringLiteral("only an active transaction can be joined"));
    if (tx.impl()->conn != d)
        throw DbError::usage(QStringLiteral("the transaction belongs to another connection"));
    // A second join replaces the first; joins do not nest.
    d->joined = tx.sharedImpl();
}

void DbConnection::leaveTransaction() noexcept
{
    if (d)
        d->joined.reset();
}

DbTransaction DbConnection::joinedTransaction() const
{
    auto joined = d ? d->joinedTransaction() : nullptr;
    return joined ? DbTransaction(std::move(joined)) : DbTransaction();
}
