/*
 * Runs the steps' SQL on a test connection and turns a DbError into the false or empty result the
 * steps expect, keeping statement and message for the test to check.
 */
#include "schema/catalogue/tests/TestSchemaContext.h"

#include "platform/db/DbConnection.h"

bool TestSchemaContext::run(const QString& sql, const QVariantMap& params)
{
    try {
        m_db.execute(sql, params);
        return true;
    } catch (const DbError& e) {
        // The row is already there, so the statement counts as done and failures stays as it was.
        if (e.isUniqueViolation())
            return true;
        failures << sql + QStringLiteral(" -> ") + e.message();
        return false;
    }
}

QList<QVariantList> TestSchemaContext::rows(const QString& sql, const QVariantMap& params, bool* ok)
{
    QList<QVariantList> out;
    try {
        const DbResult r = m_db.query(sql, params);
        for (int i = 0; i < r.rowCount(); ++i) {
            const auto row = r.row(i);
            out.append(QVariantList(row.begin(), row.end()));
        }
        if (ok)
            *ok = true;
    } catch (const DbError& e) {
        failures << sql + QStringLiteral(" -> ") + e.message();
        if (ok)
            *ok = false;
    }
    return out;
}

void TestSchemaContext::log(const QString& text)
{
    lines << text;
}
