#pragma once
// A shop database with the master rows the order tests need (company, customers,
// payments, products with their fiscal figure, operation types of every order kind,
// stock and system parameters), copied for each test, and helpers that enter an
// order the way the order form does. The order modules answer with outcomes; a box
// shown while a test runs fails it.

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "sales/OrderItemEntry.h"
#include "sales/OrderPosting.h"
#include "sales/TDmOrderSale.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace salestest {

// Master rows (ids used by the tests).
enum : int {
    kCompany = 1,
    kAna = 1,          // customer in PR with a credit limit of 500.00
    kBruno = 2,        // customer with a 5 % default discount
    kFinalConsumer = 888888,
    kSalesman = 1,
    kCash = 1,         // one instalment, paid at once
    kBillet2 = 2,      // two instalments 30 days apart
    kCard = 3,         // card, 3 % fee
    kCredit3 = 4,      // three instalments, 2 % interest, credit limit checked
    kNoEcfCode = 5,    // no point-of-sale code
    kRice = 1,         // stock 10, 'P' discount up to 10
    kBeans = 2,        // stock 100, 'F' discount up to 5
    kService = 3,      // no stock control
    kWeighed = 4,      // weighed, bar code 123
    kNoFigure = 5,     // no fiscal-figure line
    kOrderType = 1,    // kind 4: finance and stock
    kQuoteType = 2,    // kind 7: neither
    kEcfType = 3,      // kind 8, through the point of sale
    kServiceType = 4,  // kind 10: finance, no stock
    kCreditType = 5,   // kind 4 consuming merchandise credit: stock, no finance
};

// Path of this program's seeded template.
const QString& SalesTemplate();

class SalesFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The seeded database each test starts from; fixtures that seed more pass theirs.
    virtual const QString& templatePath() const { return SalesTemplate(); }

    // One statement's first value.
    QVariant value(const QString& sql, const QVariantMap& params = {});
    int count(const QString& sql, const QVariantMap& params = {}) { return value(sql, params).toInt(); }
    void exec(const QString& sql, const QVariantMap& params = {});
    void setParameter(const QString& code, const QString& value);

    // "Novo" and the header keys as Enter in each edit looks them up.
    void newOrder(int typeOperation, int customer = kAna, int payment = kCash);
    // "Incluir" and the item dialog's "Gravar": the product's or the save's refusal,
    // or Done.
    Outcome addItem(int product, const char* quantity, const char* discount = "0", const char* surcharge = "0");
    OutcomeWith<PostedOrder> post(const char* discount = "0", bool fixed = false, const QString& observation = QString(),
                                  const Confirmations& answers = {});
    // Passes for a Done outcome, else fails with its kind and text.
    static ::testing::AssertionResult done(const Outcome& outcome);
    // Reopens the saved order by its key.
    void reload(int orderId);
    int orderId() const;

    static Money money(const char* text) { return *Money::parse(QString::fromLatin1(text)); }
    static Money money(const QVariant& v);

    QString path;
    DbConnection db;
    std::unique_ptr<TDmOrderSale> dm;
    std::unique_ptr<MessageRecorder> boxes;
    FixedClockDayLog dayLog;
    OrderFormState form;
};

} // namespace salestest
