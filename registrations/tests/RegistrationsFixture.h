#pragma once
// A shop database for the registration tests: a copy of the shared shop database
// with two cities is the test program's template, and every test gets a fresh copy
// of that, opened as the program's shop connection (SqlConection) and once more as
// `db`, the test's own eyes on what was written. The day log goes to a scratch folder
// under a fixed clock. Long tables of cases that each add at most a row may share one
// copy per suite (sharesDatabase), which spares the disk a copy per case.

#include "core/base/testsupport/FixedClockDayLog.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

class TDmConexao;

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class RegistrationsFixture : public ::testing::Test
{
protected:
    RegistrationsFixture();
    ~RegistrationsFixture() override;
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // True: the tests of the suite work on one copy, made for the first of them.
    virtual bool sharesDatabase() const { return false; }
    // The file each test's copy is made from: the upgraded shop, or one that a
    // suite seeded once with derivedTemplate().
    virtual QString templateDatabase() const;
    // The upgraded shop with `seed` run on it once per test program, under `name`.
    static QString derivedTemplate(const QString& name, const std::function<void(DbConnection&)>& seed);
    // The copy was made for this test (always, unless the suite shares one).
    bool freshDatabase() const { return m_fresh; }

    void exec(const QString& sql, const QVariantMap& params = {});
    QVariant value(const QString& sql, const QVariantMap& params = {});
    int count(const QString& table, const QString& where = QStringLiteral("1 = 1"));
    // The SEQUENCES row of a key set to `value` (created when missing).
    void setSequence(const QString& name, int value);
    // The parent rows the registrations' tests point at: sections 1 and 2, groups 5
    // (of section 1) and 6 (of 2), bank 3, accounts 3 and 8, sub-accounts 4 (of 3)
    // and 5 (of 8); with the key counters above them, as in a shop's database.
    void addParentRows();

    // Today's day-log lines without their stamps.
    QStringList logLines() const;

    // What the customer registration reads besides its own rows: the connection
    // module with the shop's company (1, in São Paulo) loaded, the system parameters
    // seeded, a city abroad (3), a salesman (1) and a payment method (1), and the key
    // counters above them.
    void prepareCustomers();
    // A system parameter's value for every company.
    void setParameter(const QString& code, const QString& value);

    DbConnection db;
    QString path;

    std::unique_ptr<TDmConexao> conexao;

private:
    FixedClockDayLog m_log;
    bool m_fresh = true;
};
