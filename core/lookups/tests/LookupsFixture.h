#pragma once
// A shop database for the lookup tests: the schema upgrade runs once per test program
// into a template file, and every test gets a fresh copy of it with an open
// connection, the day log redirected to a scratch folder under a fixed clock, and
// helpers to seed rows and read the log.

#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const Money& m, std::ostream* os)
{
    *os << m.toPlain().toStdString();
}

class LookupsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs seeding SQL; fails the test when the server refuses it.
    void exec(const QString& sql, const QVariantMap& params = {});
    // The first column of the first row (invalid for no row).
    QVariant value(const QString& sql, const QVariantMap& params = {});
    int count(const QString& table, const QString& where = QStringLiteral("1 = 1"));

    // Seed rows with the columns the schema requires.
    void addCity(int id, const QString& uf = QStringLiteral("SP"));
    void addCompany(int id);
    void addCustomer(int id, const QString& name);
    void addProduct(int id, const QString& barcode = QString(), const QString& ncm = QString(),
                    const QString& status = QStringLiteral("A"));

    // Today's day-log lines without their stamps.
    QStringList logLines() const;
    // A connection whose attachment is gone, for the failure paths.
    DbConnection& brokenConnection();

    DbConnection db;
    QString path;

private:
    QString m_logFolder;
    DbConnection m_broken;
};
