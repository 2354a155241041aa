#pragma once
// The few database operations the parameter seeding needs, so that one seeding
// serves both the back office (over its connection) and the schema library (over the
// upgrade's context). Implementations log their own failures and never throw.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ParameterSession
{
public:
    virtual ~ParameterSession() = default;

    // One statement with :NAME parameters, committed. False when it failed; a
    // primary-key or unique violation counts as done.
    virtual bool run(const QString& sql, const QVariantMap& params = {}) = 0;
    // Every row of a query, values in column order; `ok` false and no rows on failure.
    virtual QList<QVariantList> rows(const QString& sql, const QVariantMap& params, bool* ok) = 0;
};
