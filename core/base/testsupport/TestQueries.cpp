/*
 * Turns a DbError from the connection into a non-fatal test failure, so the calling test runs on;
 * other exceptions pass through.
 */
#include "core/base/testsupport/TestQueries.h"

#include "platform/db/DbConnection.h"

#include <gtest/gtest.h>

void ExecOrFail(DbConnection& db, const QString& sql, const QVariantMap& params)
{
    try {
        db.execute(sql, params);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << "\n" << e.message().toStdString();
    }
}

QVariant ValueOrFail(DbConnection& db, const QString& sql, const QVariantMap& params)
{
    try {
        return db.queryValue(sql, params);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << "\n" << e.message().toStdString();
    }
    return {};
}

int CountRows(DbConnection& db, const QString& table, const QString& where)
{
    // A refused query gives an invalid value, which toInt() turns into 0, besides the failure
    // already reported.
    return ValueOrFail(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
}
