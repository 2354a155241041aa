#pragma once
// The counter's test shop: a copy of the shop database with a company in São Paulo
// (the emulated SAT unit's emitter), its default customer, a supervisor and an
// operator with passwords, payment methods, two products with their fiscal rule,
// an operation type for counter sales, and this machine's terminal row (its key is
// GetVolumeSerial()) beside another machine's. Helpers write counter sales the way
// the sale screen leaves them. Each test gets its own copy.

#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace postest {

enum : int {
    kCompany = 1,
    kDefaultCustomer = 888888,
    kInactiveCustomer = 2,
    kSupervisor = 1, // MARIA, password "1234"
    kOperator = 5,   // CAIXA, password "4321"
    kOtherOperator = 6, // JOSE, password "5555"
    kInactiveUser = 7,
    kCash = 1,       // one instalment, paid at once
    kCard = 3,       // a card, one instalment
    kTerm3 = 4,      // three instalments, 30 days apart
    kRice = 1,
    kBeans = 2,
    kTerminal = 1,      // this machine
    kOtherTerminal = 2, // another machine's row
};

inline constexpr const char* kSupervisorPassword = "1234";
inline constexpr const char* kOperatorPassword = "4321";

// The seeded template of this test program (made once).
const QString& PosTemplate();
// A fresh copy of it.
QString CopyPosShop(const QString& hint);

struct SalePayment {
    int paymentId;
    Money value;
};

struct TestSale {
    int posId = 0;
    int terminal = kTerminal;
    QChar status = QLatin1Char('C');
    QDate date = QDate::currentDate();
    int operatorId = kOperator;
    Money total;
    Money change;
    QList<SalePayment> payments;
    QString mode = QStringLiteral("NORMAL");
    bool withXml = false;
};

// Writes POINTSALE with its payments (and one XML row when asked) in one transaction.
void InsertSale(DbConnection& db, const TestSale& sale);
Money Cents(qint64 cents);

} // namespace postest
