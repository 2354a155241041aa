#pragma once
// Fixture of the stored-procedure tests: every test gets its own copy of one shop
// database that the schema library upgraded once per test program, with the master
// rows a counter sale needs (company, terminal, operators, customer, payment forms,
// an operation type for counter sales, salesmen and three stock products). Rows are
// read back as text lines "a|b|c" so a test compares whole rows at once.
// Test thread only; failures of the set-up statements fail the running test.

#include "platform/db/DbConnection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// One item of a counter sale. Amounts are SQL literals ("10.00").
struct SaleItem {
    int product = 100;
    QString quantity = QStringLiteral("1");
    QString unit = QStringLiteral("10.00");
    QString total;     // unit x quantity when empty
    QString discount = QStringLiteral("0");
    bool cancelled = false;
};

// One payment row of a counter sale.
struct SalePayment {
    int row = 1;       // PSP_ID
    int form = 1;      // PAY_ID
    QString value;
};

// A counter sale as the point of sale leaves it before posting.
struct CounterSale {
    int sale = 1;      // POS_ID
    int terminal = 1;  // PST_ID
    int company = 1;
    QDate date = QDate::currentDate();
    QString status = QStringLiteral("C");
    QString cancel = QStringLiteral("N");
    QString change = QStringLiteral("0");
    QString discount = QStringLiteral("0");
    QString total;     // POS_VALUETOTGERAL; the items' gross sum when empty
    int order = 0;     // ODS_ID, 0 for none
    int presale = 0;
    int operatorId = 5;
    int customer = 10;
    QList<SaleItem> items;
    QList<SalePayment> payments;
};

class ProcedureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The upgraded database every test starts from (built on first use).
    static const QString& templatePath();
    static DbConnectionParams paramsFor(const QString& path);

    // Runs a set-up or procedure statement in its own transaction; a failure fails
    // the test.
    void exec(const QString& sql);
    // The same, answering the server's message instead ("" when it ran).
    QString tryExec(const QString& sql);
    // The first column of the first row as text ("" for no row, "<null>" for NULL).
    QString value(const QString& sql);
    // Every row as "a|b|c": money with two decimals, floats with three, dates ISO.
    QStringList rows(const QString& sql);

    void insertSale(const CounterSale& sale);

    // Today plus `days`, as the tests expect dates back.
    static QString day(int days = 0) { return QDate::currentDate().addDays(days).toString(Qt::ISODate); }

    QString path;
    DbConnection db;
};
