#pragma once
// One lookup's named query: opened on an owner of its own (so lookups that run inside
// one another never share a trio), read, and freed when the object leaves scope.
// Private to core/lookups. Never throws: a failed open has already written its day-log
// line (OpenNamedQuery); a failure while reading writes the same line and counts as a
// failed query.

#include "platform/base/Money.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class ClientDataSet;
class DbConnection;

class LookupQuery final
{
public:
    LookupQuery(DbConnection& connection, const QString& name, const QString& sql, const QVariantMap& params = {});
    ~LookupQuery();
    LookupQuery(const LookupQuery&) = delete;
    LookupQuery& operator=(const LookupQuery&) = delete;

    // False when the query could not be opened or read.
    bool ok() const { return m_cds != nullptr && !m_failed; }
    bool hasRow() const;

    // Column `column` of the first row; `fallback` when there is no row, the value is
    // NULL or the query failed.
    int integer(int column, int fallback = 0);
    Money money(int column, Money fallback = Money());

private:
    template <typename T, typename Read>
    T read(int column, T fallback, Read r);

    QObject m_owner;
    QString m_name;
    QString m_sql;
    ClientDataSet* m_cds = nullptr;
    bool m_failed = false;
};
