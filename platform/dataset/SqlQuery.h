#pragma once
// The SQL query of a dataset chain (the "sqq" of a data module): a connection and a
// statement with ":NAME" parameters. It runs nothing itself; an SqlProvider opens it
// for its client dataset. A QObject owned by its parent; the connection must outlive
// it. UI thread only.

#include "platform/db/DbConnection.h"

#include <QObject>
#include <QString>

class SqlQuery final : public QObject
{
    Q_OBJECT
public:
    explicit SqlQuery(QObject* parent = nullptr) : QObject(parent) {}

    void SetConnection(DbConnection* connection) { m_connection = connection; }
    DbConnection* Connection() const { return m_connection; }
    void SetSQL(const QString& sql) { m_sql = sql; }
    const QString& SQL() const { return m_sql; }

private:
    DbConnection* m_connection = nullptr;
    QString m_sql;
};
