#pragma once
// A scratch embedded database holding only the tables a data step touches, created
// with the catalogue's column definitions (the columns the steps read and write),
// and a context over it.

#include "platform/db/DbConnection.h"
#include "schema/catalogue/tests/TestSchemaContext.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

class DataStepFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the named tables of the fixture catalogue.
    void tables(std::initializer_list<const char*> names);
    void exec(const QString& sql, const QVariantMap& params = {});
    QVariant value(const QString& sql, const QVariantMap& params = {});
    // The rows of a query, each row's values joined by "|" (NULL as "null").
    QStringList rows(const QString& sql);
    // Every row of every user table and every constraint, as text, sorted.
    QStringList snapshot();
    // Runs the step, then again, and expects the second run to change nothing and to
    // fail nowhere.
    void runTwice(SchemaDataStep step);

    QString path;
    DbConnection db;
    std::unique_ptr<TestSchemaContext> ctx;
};
