#pragma once
// A shop database with what the sales invoice tests need (a company in PR, customers
// of every kind, payments, a carrier and a vehicle, products with fiscal figures whose
// rules price goods, substitution, a reduced base, imported goods, services and an
// interstate sale to a final consumer, operation types for sales, returns and imports,
// a purchase invoice with its key, orders and counter sales to import, and a
// stock-adjustment document), copied for each test, and helpers that key an invoice
// the way the invoice form does. The invoicing modules answer with outcomes; a box
// shown while a test runs fails it.

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "invoicing/DriveSalePosting.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace invoicetest {

enum : int {
    kCompany = 1,
    kUser = 1,
    // Customers.
    kAna = 1,          // PR, a person, credit limit 500.00, one delivery address
    kBruno = 2,        // PR, Simples Nacional, two delivery addresses
    kCarla = 3,        // SP, final consumer without a state registration, one delivery address
    kDiego = 4,        // PR, no postal code
    kEduardo = 5,      // SP, a contributor (no rule of his kind)
    // Payments.
    kCash = 1,         // one instalment, due at once
    kBillet3 = 2,      // three instalments 30 days apart
    kCredit3 = 3,      // three instalments with 2 % interest, credit limit checked
    kNoInstalments = 4, // PAY_QTDEPARCEL 0
    kSalesman = 1,
    kCarrier = 1,
    kVehicle = 1,
    // Products.
    kRice = 1,         // stock 10, NCM with an approximate tax of 10 %, PIS/COFINS due, 'P' discount up to 10
    kBeans = 2,        // stock 100, 'F' discount up to 5
    kService = 3,      // a service, ISS 5 %
    kSoda = 4,         // substitution: 40 % margin, internal rate 18
    kTv = 5,           // imported, base reduced by 33.33 %
    kNoNcm = 6,        // goods without NCM
    kNoRule = 7,       // its figure has no rule
    // Operation types (all of kind 2).
    kSale = 1,          // receivables and stock
    kImportSale = 2,    // neither receivables nor stock, CFOP 5929 allowed
    kReturn = 3,        // finality 3, stock
    kSaleNoStock = 4,   // receivables, no stock
    kOrderImport = 5,   // neither receivables nor stock, no CFOP 5929
    // Documents to import.
    kOrder = 100,       // Ana's order: rice 2 x 25.90, beans 3 x 8.50 with 1.50 off; discount 1.50; paid in cash
    kOrderLinked = 101, // Ana's, already covered by an invoice
    kOrderAtCounter = 102, // Ana's, carried by a counter sale
    kOrderService = 103, // Ana's: the service and rice 1
    kSaleTerminal = 1,
    kCounterSale = 500, // Ana's, coupon 77, paid in cash: rice 1 x 26.00, beans 2 x 8.00, a cancelled item
    kCounterSaleBillet = 501, // Ana's, coupon 78, paid by billet
    kPurchase = 1,      // a purchase invoice of company 1 with its access key
    kAdjustment = 900,  // a stock-adjustment document (status 'S')
};

// The access key of kPurchase (a valid one).
QString PurchaseKey();
// A valid access key of another NF-e.
QString OtherKey();

// Path of this program's seeded template.
const QString& InvoiceTemplate();

class InvoiceFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QVariant value(const QString& sql, const QVariantMap& params = {});
    int count(const QString& sql, const QVariantMap& params = {}) { return value(sql, params).toInt(); }
    void exec(const QString& sql, const QVariantMap& params = {});
    void setParameter(const QString& code, const QString& value);
    // The company's mail settings pointed at a loopback SMTP server of the tests (the
    // shop's test sender "loja@exemplo.com.br" with "Mail-S3nha", no TLS demanded).
    void pointMailAt(int port);

    DataField* header(const char* name) const;
    DataField* item(const char* name) const;

    // "Novo" and the header keyed as Enter in each edit looks it up.
    void newInvoice(int typeOperation = kSale, int customer = kAna, int payment = kCash);
    // "Incluir" and the item editor's "Gravar": the product's or the post's refusal,
    // or Done. An empty unit value takes the table price.
    Outcome addItem(int product, const char* quantity, const char* unitValue = "", const char* discount = "0");
    OutcomeWith<int> post(const char* discount = "0", bool fixed = false, const Confirmations& answers = {});
    void reload(int invoiceId);
    // Passes for a Done outcome, else fails with its kind and text.
    static ::testing::AssertionResult done(const Outcome& outcome);

    int rows(const char* table, int invoiceId, const char* where = "1 = 1");

    static Money money(const char* text) { return *Money::parse(QString::fromLatin1(text)); }
    static Money money(const QVariant& v);

    QString path;
    DbConnection db;
    std::unique_ptr<TDmDriveSale> dm;
    std::unique_ptr<MessageRecorder> boxes;
    FixedClockDayLog dayLog;
    DriveSaleFormState form;
};

} // namespace invoicetest
