#pragma once
// A shop to buy for: two companies (1 in São Paulo under Lucro Presumido, 2 in
// Curitiba in the Simples), suppliers in São Paulo and Paraná, inside and outside the
// Simples Nacional, one abroad and one inactive, customers, payment methods of one,
// three and no instalment, entry operation types (purchase with payables and stock,
// a bonus without payables, a return), the cost centre, CFOPs and fiscal figures
// whose rules give the item editor's worked examples, and products with supplier
// references and tax rows. Copied for each test; the session is logged on as MARIA,
// a supervisor of company 1.
//
// After every test the stock ledger's balances are compared with a direct sum over
// the active rows of each product, in all and per company.

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "purchasing/DriveBuyEntry.h"
#include "purchasing/DriveBuyPosting.h"
#include "purchasing/ItemDriveBuyEntry.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>


namespace purchasetest {

enum : int {
    kCompany = 1,        // SP, Lucro Presumido
    kBranch = 2,         // PR, Simples
    kPaulista = 10,      // supplier in SP, not in the Simples
    kParana = 11,        // supplier in PR, in the Simples
    kOldSupplier = 12,   // inactive
    kImporter = 13,      // abroad ("EX")
    kSimplesSp = 14,     // supplier in SP, in the Simples
    kCustomer = 20,      // a customer who is no supplier
    kCustomerSupplier = 21, // a customer whose document is supplier 10's
    kCash = 1,           // one instalment, due at once
    kThreeTimes = 2,     // three instalments 30 days apart
    kNoInstalment = 3,   // PAY_QTDEPARCEL 0
    kPurchase = 1,       // entry: payables, stock, Sintegra, note "MERCADORIA PARA REVENDA"
    kBonus = 2,          // entry: stock, no payables
    kReturn = 3,         // entry of finality 3, no stock, payables
    kSaleType = 5,       // a sales order's type: no entry
    kCostCenter = 1,
    kCfop1102 = 1,
    kCfop2102 = 2,
    kCfop1403 = 3,       // not allowed for any entry type
    kRice = 1,           // figure 1 (ICMS 18 in SP), stock, markup 30, margin 40, reference ARZ-01 of supplier 10
    kBeans = 2,          // figure 1, stock
    kService = 3,        // figure 1, no stock control
    kReduced = 4,        // figure 2: CST 20, reduction 33.33, rate 18
    kSubstituted = 5,    // figure 3: CST 10 at rate 0
    kInterstate = 6,     // figure 4: DIFAL destination 18, interstate 12, FCP 2, share 60
    kNoRule = 7,         // figure 5 without rules
};

// A valid 44-digit NF-e key (its check digit right).
QString ValidNfeKey(int number);

const QString& PurchaseTemplate();

class PurchaseFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QVariant value(const QString& sql, const QVariantMap& params = {});
    int count(const QString& sql, const QVariantMap& params = {}) { return value(sql, params).toInt(); }
    void exec(const QString& sql, const QVariantMap& params = {});
    void setParameter(const QString& code, const QString& value);
    // The parameter row of both companies written anew (it need not exist).
    void putParameter(const QString& code, const QString& value);

    ClientDataSet* invoice() const { return dm->cdsDriveBuy; }
    DataField* field(const char* name) const;
    DataField* itemField(const char* name) const;
    DataField* priceField(const char* name) const;

    // "Novo" of an outside document (or an own one) and the header keyed as Enter
    // checks each code.
    void newInvoice(int typeOperation = kPurchase, int supplier = kPaulista, int payment = kCash,
                    IssuerKind kind = IssuerKind::Third, int number = 1234);
    // "Incluir", the product with Enter, quantity and total typed, "Gravar".
    Outcome addItem(int product, const char* quantity, const char* total);
    // "Gravar" of the invoice.
    Outcome post(const DriveBuyPostInput& input = {});
    void reload(int invoiceId, int company = kCompany);
    int invoiceId() const;

    static Money money(const char* text) { return *Money::parse(QString::fromLatin1(text)); }
    static Money money(const QVariant& v) { return AmountOf(v); }

    // The active stock of a product summed directly, in all or for one company.
    Money directStock(int productId, int companyId = 0);

    QString path;
    DbConnection db;
    std::unique_ptr<TDmDriveBuy> dm;
    std::unique_ptr<TDmProduct> productData;
    std::unique_ptr<ProductService> products;
    std::unique_ptr<TDmSupplier> suppliers;
    std::unique_ptr<DriveBuyEntry> entry;
    std::unique_ptr<ItemDriveBuyEntry> items;
    std::unique_ptr<MessageRecorder> boxes;
    FixedClockDayLog dayLog;
};

} // namespace purchasetest
