#pragma once
// What fixtures seed and read a test's database with: a statement the server
// refuses fails the calling test (with the statement and the server's message) and
// the helper goes on, so a broken seed shows where it broke.

#include <QString>
#include <QVariant>
#include <QVariantMap>

class DbConnection;

void ExecOrFail(DbConnection& db, const QString& sql, const QVariantMap& params = {});
// The first column of the first row; invalid for no row or a failure.
QVariant ValueOrFail(DbConnection& db, const QString& sql, const QVariantMap& params = {});
// Rows of `table` meeting `where` (code-written SQL).
int CountRows(DbConnection& db, const QString& table, const QString& where = QStringLiteral("1 = 1"));
