#pragma once
// The report shop with what the payables, cash, purchase and supplier reports read
// besides: suppliers (one without a city, the stock-adjustment one), cost-centre
// operations (one inactive), a bank account with its agency and an inactive one, a
// purchase operation, products with bar codes, sale prices and margins and a
// service. Helpers put payables, purchase invoices with their items, price rows,
// order items and cash rows in by SQL, the way finance and purchasing leave them.

#include "reports/tests/ReportShop.h"

namespace reportstest {

enum : int {
    kAlfa = 1,          // supplier DISTRIBUIDORA ALFA LTDA, of Curitiba
    kBeta = 2,          // supplier ATACADO BETA & FILHOS, without a city
    kAdjustSupplier = 999999,
    kRent = 1,          // cost centre ALUGUEL
    kGoods = 2,         // cost centre MERCADORIAS
    kOldCentre = 3,     // cost centre DESATIVADO, inactive
    kAccount = 1,       // bank account 12345-6 of AGENCIA CENTRO
    kClosedAccount = 2, // bank account 99999-0 of AGENCIA CENTRO, inactive
    kPurchaseType = 8,  // COMPRA DE MERCADORIA: kind 1
    kDelivery = 4,      // product SERVICO DE ENTREGA, a service
};

// Path of this program's seeded template.
const QString& SupplierShopTemplate();

struct PayableRow {
    int id;
    QDate emitted;
    QDate due;
    const char* value = "0";
    QDate paidOn;                   // ACP_DATEPAYMENT; invalid: still open
    const char* paid = nullptr;     // ACP_VALUEDOWNLOADED
    const char* addition = nullptr; // ACP_VALUEACRESC
    const char* discount = nullptr; // ACP_VALUEDISCOUNT
    int supplier = kAlfa;
    int costCentre = kGoods;        // 0: none
    int company = kCompany;
    int bank = 0;
    int payment = kBillet;
    int invoice = 0;                // DVB_ID
    int order = 0;                  // ODB_ID
    const char* status = "O";
    int instalment = 1;
    int user = 1;
};

struct PurchaseRow {
    int id;
    QDate issued;   // DVB_DATE
    QDate received; // DVB_DATEDELIVERY
    int number = 0; // the id when 0
    int supplier = kAlfa;
    const char* status = "F";
    int company = kCompany;
    int type = kPurchaseType;
};

class SupplierShop : public ReportShop
{
protected:
    const QString& shopTemplate() const override { return SupplierShopTemplate(); }

    void payable(const PayableRow& p);
    void purchase(const PurchaseRow& p);
    void purchaseItem(int purchase, int product, const char* quantity, const char* unit, const char* replacement);
    void priceRow(int product, int supplier, const char* status = "A");
    void orderItem(int order, int product, const char* quantity, const char* unit);
    // A cash row of `type` ('C' supply, 'D' withdrawal, 'O' credit) of the day.
    void cashRow(const QDate& day, const char* type, const char* value, int user = 1);
    // A receivable paid with `payment` and its closing row ('Z') of the day.
    void cashReceipt(const QDate& day, int payment, const char* value, int user = 1);

    int nextKey() { return ++m_key; }

private:
    int m_key = 5000;
};

} // namespace reportstest
