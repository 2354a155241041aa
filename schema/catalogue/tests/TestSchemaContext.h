#pragma once
// A SchemaContext over one DbConnection for the data-step tests: every statement in
// its own committed transaction, as the engine runs them. It keeps what a run leaves
// behind: the failed statements and the lines the steps log.

#include "schema/catalogue/SchemaContext.h"

#include <QStringList>

class DbConnection;

class TestSchemaContext final : public SchemaContext
{
public:
    explicit TestSchemaContext(DbConnection& db) : m_db(db) {}

    bool run(const QString& sql, const QVariantMap& params = {}) override;
    QList<QVariantList> rows(const QString& sql, const QVariantMap& params = {}, bool* ok = nullptr) override;
    void log(const QString& text) override;

    // Statement and message of every failure (primary-key and unique violations,
    // which count as done, are not failures).
    QStringList failures;
    // The lines the steps logged themselves.
    QStringList lines;

private:
    DbConnection& m_db;
};
