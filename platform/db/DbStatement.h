#pragma once
// A prepared statement with named parameters (DbNamedParams.h). Made by
// DbConnection::prepare(); prepare once, execute many times, in the connection's
// automatic transaction (execute + commit per call) or in an explicit DbTransaction.
// Values are bound by name from a QVariantMap (names ignoring case; a name the
// statement lacks is ignored, a name it needs but the map lacks throws), or by
// position in parameterNames() order from a QVariantList, the fast form for loops.
// Binding converts where no value is lost (text to numbers, Money to any DECIMAL
// exactly, integers to text) and throws DbError where it would be (a fraction into
// an INTEGER, an overflow, a bool into a CHAR).
// Non-copyable, movable; must not outlive its connection. Every call but the
// destructor throws DbError.

#include "platform/db/DbColumn.h"
#include "platform/db/DbCursor.h"
#include "platform/db/DbResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class DbTransaction;

class DbStatement final
{
public:
    DbStatement();
    ~DbStatement();
    DbStatement(DbStatement&&) noexcept;
    DbStatement& operator=(DbStatement&&) noexcept;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    bool isValid() const;
    // The text as the caller wrote it.
    const QString& sql() const;
    // Distinct parameter names, upper-cased, in order of first appearance.
    const QStringList& parameterNames() const;
    // Output columns (a SELECT, RETURNING, or EXECUTE PROCEDURE with outputs).
    const QList<DbColumn>& columns() const;
    // Whether the statement yields rows (a SELECT or selectable procedure).
    bool isSelect() const;

    // Runs it; the number of rows inserted, updated or deleted.
    qint64 execute(const QVariantMap& params = {});
    qint64 execute(DbTransaction& tx, const QVariantMap& params = {});
    qint64 execute(DbTransaction& tx, const QVariantList& values);

    // Runs it and returns every row; a statement that is not a SELECT returns its one
    // output row (RETURNING, EXECUTE PROCEDURE) or an empty result.
    DbResult query(const QVariantMap& params = {});
    DbResult query(DbTransaction& tx, const QVariantMap& params = {});
    DbResult query(DbTransaction& tx, const QVariantList& values);

    // Opens a cursor on a SELECT, in its own automatic transaction or in `tx`.
    DbCursor open(const QVariantMap& params = {});
    DbCursor open(DbTransaction& tx, const QVariantMap& params = {});

    struct Impl;
    explicit DbStatement(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> d;
};
