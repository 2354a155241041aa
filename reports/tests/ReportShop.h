#pragma once
// A shop for the report tests: a copy of the shared shop database with the master
// rows the reports join (companies with and without a logo, customers, salesmen and a
// counter operator, payment forms, operation types of every kind the reports tell
// apart, products whose fiscal figures have counter-sale rules or none, CFOP codes),
// copied for each test; helpers insert the documents a test needs by SQL, the way
// the sales, the point of sale and the invoicing leave them, and read plain sums back.

#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace reportstest {

enum : int {
    kCompany = 1,       // LOJA MODELO, with a PNG logo
    kOtherCompany = 2,  // FILIAL NORTE, its logo a corrupt blob
    kAna = 1,           // customer ANA PEREIRA
    kBruno = 2,         // customer BRUNO D'ÁVILA & CIA 100%
    kReserved = 999999, // the stock-adjustment customer
    kJoao = 1,          // salesman JOAO VENDEDOR
    kMaria = 2,         // salesman MARIA VENDEDORA, at the counter as operator 1
    kInactiveSeller = 3, // salesman PEDRO INATIVO, inactive, at the counter as operator 2
    kOperatorMaria = 1,
    kOperatorPedro = 2,
    kTerminal = 1,
    kTerminal2 = 2,
    kCash = 1,          // DINHEIRO, no instalments
    kBillet = 2,        // BOLETO, two instalments
    kCard = 3,          // CARTAO, one instalment
    kOrderType = 1,     // PEDIDO DE VENDA: kind 4, finance, no finality
    kQuoteType = 2,     // ORCAMENTO: kind 7
    kConsignType = 3,   // CONSIGNACAO: kind 4, finance, finality 7
    kInvoiceType = 4,   // VENDA NF-E: kind 2, finance, finality 2
    kCounterType = 5,   // VENDA ECF: counter sales
    kCounterLast = 6,   // VENDA NFC-E: counter sales, the highest such type
    kNoFinanceType = 7, // REMESSA: kind 2, no finance, finality 2
    kRice = 1,          // one counter rule: CFOP 5102
    kBeans = 2,         // counter rules of both companies: 5405 for company 2 first, 5102 for company 1
    kSoap = 3,          // no counter rule at all
    kCfop5102 = 1,
    kCfop5405 = 2,
    kCfop5949 = 3,      // not a sales code of the revenue
    kCfop6102 = 4,
    kRule5102 = 1,      // invoice rules (IFG_ID)
    kRule5949 = 2,
};

// Path of this program's seeded template.
const QString& ReportShopTemplate();

struct OrderRow {
    int id;
    QDate date;
    int salesman = kJoao;
    int customer = kAna;
    int payment = kCash;
    const char* total = "0";
    const char* pieces = "1";
    const char* discount = "0";
    int type = kOrderType;
    const char* status = "F";
    int company = kCompany;
};

struct InvoiceRow {
    int id;
    QDate date;
    int number = 0;
    const char* status = "P";
    int salesman = kJoao;
    int customer = kAna;
    int payment = kCash;
    const char* total = "0";
    const char* pieces = "1";
    int type = kInvoiceType;
    int company = kCompany;
};

struct ReceivableRow {
    int order = 0;
    int invoice = 0;
    int sale = 0; // POS_ID
    int terminal = kTerminal;
    int payment = kCash;
    const char* paid = nullptr; // ACR_VALUEDOWNLOADED
    QDate paidOn;               // ACR_DATEPAYMENT; invalid: still open
};

class ReportShop : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The seeded database each test copies.
    virtual const QString& shopTemplate() const { return ReportShopTemplate(); }

    void order(const OrderRow& o);
    void orderPayment(int order, int payment, const char* value, const char* status = "A");
    void receivable(const ReceivableRow& r);
    void counterSale(int id, const QDate& date, const char* pieces, int order = 0, const char* cancel = "N",
                     int customer = kAna, int terminal = kTerminal, int operatorId = kOperatorMaria, int company = kCompany);
    void counterPayment(int sale, int payment, const char* value, int terminal = kTerminal);
    void counterItem(int sale, int product, const char* total, const char* icms, const char* cancel = "N", int terminal = kTerminal);
    void invoice(const InvoiceRow& i);
    void invoiceItem(int invoice, int product, int cfop, int rule, const char* quantity, const char* unit, const char* total,
                     const char* icms = "0");

    QVariant value(const QString& sql, const QVariantMap& params = {});
    Money money(const QString& sql, const QVariantMap& params = {});
    void exec(const QString& sql, const QVariantMap& params = {});

    static Money amount(const char* text) { return *Money::parse(QString::fromLatin1(text)); }

    QString path;
    DbConnection db;

private:
    int m_next = 1000;
};

} // namespace reportstest
