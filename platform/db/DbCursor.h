#pragma once
// An open result read one row at a time, for callers that keep rows in storage of
// their own (the client dataset). Made by DbStatement::open(); owns the server cursor
// and, when it was opened without an explicit transaction, the automatic transaction
// it reads in, committed when the cursor reaches the end or is closed.
// Non-copyable, movable; must not outlive the statement and connection it came from.
// next() and value() throw DbError; close() and the destructor never throw.

#include "platform/db/DbColumn.h"

#include <QList>
#include <QVariant>

#include <memory>

class DbCursor final
{
public:
    DbCursor();
    ~DbCursor();
    DbCursor(DbCursor&&) noexcept;
    DbCursor& operator=(DbCursor&&) noexcept;
    DbCursor(const DbCursor&) = delete;
    DbCursor& operator=(const DbCursor&) = delete;

    bool isOpen() const;
    const QList<DbColumn>& columns() const;
    int columnCount() const;

    // Moves to the next row; false (and the cursor closed) after the last one.
    bool next();
    // The current row's values, decoded from the fetch buffer on each call.
    bool isNull(int column) const;
    QVariant value(int column) const;
    // Decodes the whole current row into out[0 .. columnCount()-1].
    void readRow(QVariant* out) const;

    void close() noexcept;

    struct Impl;
    explicit DbCursor(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};
