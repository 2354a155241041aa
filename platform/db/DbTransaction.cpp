/*
 * Carries one server transaction from active to commit or rollback and runs SQL inside it. The
 * shared state is d->tra: non-null means active, a commit or rollback clears it, and
 * requireActive() then rejects further work. execute() and query() prepare a temporary statement,
 * bind and run it, while the savepoint calls reuse statements kept in the Impl. An Impl destroyed
 * while still active rolls back.
 */
#include "platform/db/DbTransaction.h"

#include "platform/db/FbDetail.h"

using namespace Firebird;
using fbd::guarded;

DbTransaction::Impl::~Impl()
{
    dropServerHandles();
}

void DbTransaction::Impl::dropServerHandles() noexcept
{
    if (!tra)
        return;
    // A successful rollback releases the handle, so release() is only for failure. Nothing is
    // thrown, as this also runs from the destructor.
    tra->rollback(&conn->quiet);
    if (fbd::failed(conn->quiet))
        tra->release();
    tra = nullptr;
}

void DbTransaction::Impl::requireActive(const QString& sql) const
{
    conn->requireOpen(sql);
    if (!tra)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), sql);
}

DbTransaction::DbTransaction() = default;
DbTransaction::DbTransaction(std::shared_ptr<Impl> impl)
    : d(std::move(impl))
{
}
DbTransaction::~DbTransaction() = default;
DbTransaction::DbTransaction(DbTransaction&&) noexcept = default;

// Rolls back explicitly because d is shared: dropping this reference alone would leave the
// transaction active while another holder exists. The self-assignment test keeps an object from
// rolling back its own work.
DbTransaction& DbTransaction::operator=(DbTransaction&& o) noexcept
{
    if (this != &o) {
        rollback();
        d = std::move(o.d);
    }
    return *this;
}

bool DbTransaction::isActive() const
{
    return d && d->tra && d->conn->att;
}

// If the server refuses the commit, tra stays set, so the transaction is still active and can be
// rolled back.
void DbTransaction::commit()
{
    if (!d)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"));
    d->requireActive();
    guarded(QString(), [&] {
        d->tra->commit(&d->conn->st);  // releases the handle on success
        d->tra = nullptr;
    });
}

void DbTransaction::rollback() noexcept
{
    if (d)
        d->dropServerHandles();
}

qint64 DbTransaction::execute(const QString& sql, const QVariantMap& params)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), sql);
    d->requireActive(sql);
    DbStatement::Impl s(d->conn);
    s.prepare(sql, d->tra);
    s.bind(params, d->tra);
    return s.run(d->tra, d->lockTimeout);
}

DbResult DbTransaction::query(const QString& sql, const QVariantMap& params)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), sql);
    d->requireActive(sql);
    DbStatement::Impl s(d->conn);
    s.prepare(sql, d->tra);
    s.bind(params, d->tra);
    return s.runQuery(d->tra, d->lockTimeout);
}

// Passes the text as it is: no named parameters, no prepared statement and no row count.
void DbTransaction::executeDirect(const QString& sql)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), sql);
    d->requireActive(sql);
    fbd::waiting(*d->conn, d->lockTimeout, [&] { guarded(sql, [&] {
        const QByteArray text = sql.toUtf8();
        d->conn->att->execute(&d->conn->st, d->tra, unsigned(text.size()), text.constData(), 3, nullptr, nullptr,
                              nullptr, nullptr);
    }); });
}

namespace {

// A savepoint name goes into the statement text, so only a plain identifier passes.
QString savepointStatement(const char* verb, const QString& name)
{
    bool plain = !name.isEmpty() && name.size() <= 63 && name.at(0).isLetter() && name.at(0).unicode() < 128;
    for (const QChar c : name)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (!plain)
        throw DbError::usage(QStringLiteral("invalid savepoint name '%1'").arg(name));
    // Upper-casing makes "sp1" and "SP1" yield the same text, and so share one entry in
    // savepointStatements.
    return QString::fromLatin1(verb) + name.toUpper();
}

} // namespace

// Looks for a kept statement with exactly this text and prepares one only if none is still live,
// so a savepoint set in a loop is compiled once. No bind() is needed, since the name is part of
// the text.
static void runSavepointStatement(const std::shared_ptr<DbTransaction::Impl>& d, const QString& sql)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), sql);
    d->requireActive(sql);
    DbStatement::Impl* statement = nullptr;
    for (const auto& s : d->savepointStatements)
        if (s->sql == sql && s->stmt)
            statement = s.get();
    if (!statement) {
        auto s = std::make_unique<DbStatement::Impl>(d->conn);
        s->prepare(sql, d->tra);
        statement = s.get();
        d->savepointStatements.push_back(std::move(s));
    }
    statement->run(d->tra, d->lockTimeout);
}

void DbTransaction::setSavepoint(const QString& name)
{
    runSavepointStatement(d, savepointStatement("SAVEPOINT ", name));
}

void DbTransaction::rollbackToSavepoint(const QString& name)
{
    runSavepointStatement(d, savepointStatement("ROLLBACK TO SAVEPOINT ", name));
}

void DbTransaction::releaseSavepoint(const QString& name)
{
    runSavepointStatement(d, savepointStatement("RELEASE SAVEPOINT ", name));
}
