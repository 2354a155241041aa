#pragma once
// A shop for the receivables tests: two companies, a supervisor (MARIA, logged on)
// and a clerk (JOSE), customers, payment forms (cash, boleto, card, three
// instalments, a non-financial one), operation types of the financial kind and
// others, a bank account, a salesman who is the counter's operator 1, and the
// counter's operators. Helpers insert orders, invoices, counter sales and titles by
// SQL, the way the other subsystems leave them; dates are relative to the server's
// today. Copied for each test.

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace financetest {

enum : int {
    kCompany = 1,
    kBranch = 2,
    kMaria = 1,        // supervisor, password "SUP1"
    kJose = 2,         // clerk, password "CX1"
    kAna = 1,          // customer
    kBruno = 2,        // customer
    kCash = 1,         // DINHEIRO: financial, no instalments
    kBillet = 2,       // BOLETO: issues boletos, two instalments every 30 days
    kCard = 3,         // CARTAO: card form, one instalment
    kThree = 4,        // 3 VEZES: three instalments every 30 days
    kNotFinancial = 5, // CHEQUE: not a financial form
    kReceipt = 1,      // RECEBIMENTO: operation type of the financial kind (5)
    kOrderType = 2,    // PEDIDO: kind 4
    kCounterType = 3,  // VENDA ECF: counter sales
    kAccount = 1,      // bank account 12345-6, agency 0001
    kSalesman = 1,     // at the counter as operator 1
    kOperator = 1,     // counter operator 1, also a user of the back office
    kNewOperator = 7,  // counter operator 7, not yet a user
    kTerminal = 1,
};

struct TitleRow {
    int id;
    const char* value = "100.00";
    int dueInDays = 0;         // due date relative to today
    int order = 0;
    int invoice = 0;
    int sale = 0;
    int payment = kCash;
    int company = kCompany;
    int customer = kAna;
    const char* instalment = "1";
    const char* received = "0";
    int paidDaysAgo = -1;      // -1: unpaid
    int link = 0;
    const char* status = "O";
    const char* interest = nullptr;
    int grouped = 0;           // 0: the row's id
};

const QString& FinanceShopTemplate();

class FinanceShop : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql, const QVariantMap& params = {});
    QVariant value(const QString& sql, const QVariantMap& params = {});
    Money money(const QString& sql, const QVariantMap& params = {});
    int count(const QString& table, const QString& where = QStringLiteral("1 = 1"));

    QDate today() const { return m_today; }
    void title(const TitleRow& t);
    void order(int id, int company = kCompany, const char* total = "100.00", int customer = kAna);
    void invoice(int id, int number, int company = kCompany, int payment = kCash);
    void sale(int id, int daysAgo = 0, int company = kCompany, int operatorId = kOperator, const char* change = "0",
              const char* status = "F", int order = 0, int presale = 0, int terminal = kTerminal);
    void saleLine(int sale, int line, int payment, const char* value, int terminal = kTerminal);
    void parameter(const char* code, const QString& value, int company = kCompany);
    void closeCashDay(const QDate& day);
    void logOnAs(int userId, const char* login, int type);
    // A line of the day log contains `part`.
    bool logged(const QString& part) const;

    QString path;
    DbConnection db;
    FixedClockDayLog dayLog;
    std::unique_ptr<MessageRecorder> boxes;

private:
    QDate m_today;
    int m_next = 100000;
};

} // namespace financetest
