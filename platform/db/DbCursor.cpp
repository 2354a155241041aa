/*
 * Reads an open Firebird result row by row into one buffer and decodes values from it on request.
 * next() fills the buffer and sets onRow, which the value readers require. The server handles end
 * in one of two ways: finish() closes and commits and may throw, while dropServerHandles() rolls
 * back and keeps errors to itself. A transaction passed in from outside is neither committed nor
 * rolled back here.
 */
#include "platform/db/DbCursor.h"

#include "platform/db/FbDetail.h"

using namespace Firebird;
using fbd::guarded;

DbCursor::Impl::~Impl()
{
    dropServerHandles();
}

void DbCursor::Impl::dropServerHandles() noexcept
{
    if (rs) {
        // On success close() also frees the interface, so release() runs only after a failure.
        rs->close(&conn->quiet);
        if (fbd::failed(conn->quiet))
            rs->release();
        rs = nullptr;
    }
    if (ownTra) {
        ownTra->rollback(&conn->quiet);
        if (fbd::failed(conn->quiet))
            ownTra->release();
        ownTra = nullptr;
    }
    tra = nullptr;
    onRow = false;
}

void DbCursor::Impl::finish()
{
    onRow = false;
    const QString& sql = statement ? statement->sql : QString();
    guarded(sql, [&] {
        if (rs) {
            // The member is cleared before the call, so a failure cannot lead to a second close of
            // the same handle.
            IResultSet* r = rs;
            rs = nullptr;
            try {
                r->close(&conn->st);
            } catch (...) {
                r->release();
                throw;
            }
        }
        if (ownTra) {
            ITransaction* t = ownTra;
            ownTra = nullptr;
            tra = nullptr;
            try {
                t->commit(&conn->st);
            } catch (...) {
                t->rollback(&conn->quiet);
                if (fbd::failed(conn->quiet))
                    t->release();
                throw;
            }
        }
    });
}

DbCursor::DbCursor() = default;
DbCursor::DbCursor(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}
DbCursor::~DbCursor() = default;
DbCursor::DbCursor(DbCursor&&) noexcept = default;
DbCursor& DbCursor::operator=(DbCursor&&) noexcept = default;

bool DbCursor::isOpen() const
{
    return d && d->rs && d->conn->att;
}

const QList<DbColumn>& DbCursor::columns() const
{
    static const QList<DbColumn> none;
    return d && d->statement ? d->statement->columns : none;
}

int DbCursor::columnCount() const
{
    return int(columns().size());
}

bool DbCursor::next()
{
    if (!isOpen())
        return false;
    if (d->outerTx && !d->outerTx->tra)
        throw DbError::usage(QStringLiteral("the cursor's transaction has ended"), d->statement->sql);
    const int r = guarded(d->statement->sql, [&] { return d->rs->fetchNext(&d->conn->st, d->buf.data()); });
    if (r == IStatus::RESULT_OK) {
        d->onRow = true;
        return true;
    }
    // An automatic transaction commits here, so the call that finds no more rows can still throw a
    // commit error.
    d->finish();
    return false;
}

namespace {

void requireRow(const DbCursor::Impl* d, int column)
{
    if (!d || !d->onRow)
        throw DbError::usage(QStringLiteral("the cursor is not on a row"));
    if (column < 0 || size_t(column) >= d->statement->out.size())
        throw DbError::usage(QStringLiteral("the cursor has no column %1").arg(column), d->statement->sql);
}

} // namespace

bool DbCursor::isNull(int column) const
{
    requireRow(d.get(), column);
    short flag;
    // Copied bytewise, as the offset need not be aligned for a short.
    std::memcpy(&flag, d->buf.data() + d->statement->out[size_t(column)].nullOffset, sizeof flag);
    return flag != 0;
}

QVariant DbCursor::value(int column) const
{
    requireRow(d.get(), column);
    // The caller's transaction is used when there is one; otherwise the cursor reads in its own.
    ITransaction* tra = d->outerTx ? d->outerTx->tra : d->tra;
    return guarded(d->statement->sql,
                   [&] { return fbd::decode(d->statement->out[size_t(column)], d->buf.data(), *d->conn, tra); });
}

void DbCursor::readRow(QVariant* out) const
{
    requireRow(d.get(), 0);
    ITransaction* tra = d->outerTx ? d->outerTx->tra : d->tra;
    guarded(d->statement->sql, [&] {
        const auto& outs = d->statement->out;
        for (size_t i = 0; i < outs.size(); ++i)
            out[i] = fbd::decode(outs[i], d->buf.data(), *d->conn, tra);
    });
}

void DbCursor::close() noexcept
{
    if (!d)
        return;
    try {
        d->finish();
    } catch (...) {
        // Clears what finish() left behind: if closing the result set threw, rs is already null
        // but ownTra is still set and gets rolled back.
        d->dropServerHandles();
    }
}
