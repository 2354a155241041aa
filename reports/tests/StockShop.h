#pragma once
// The report shop (ReportShop) with a catalogue for the stock reports: sections,
// groups and sub-groups (active and inactive, chained), products of every kind the
// reports tell apart, suppliers with the stock-adjustment one, the reserved
// stock-adjustment operation type, payment form and customer, and a second user.
// Helpers put in the documents the stock rows name (purchase invoices and orders,
// the sales documents of ReportShop), the ledger rows themselves, price rows and
// supplier references, by SQL, the way the postings leave them.

#include "reports/tests/ReportShop.h"

namespace reportstest {

enum : int {
    // Sections, groups and sub-groups.
    kGrocery = 1,          // MERCEARIA
    kCleaning = 2,         // LIMPEZA
    kClosedSection = 3,    // SECAO DESATIVADA, inactive
    kGrains = 1,           // GRAOS of the grocery
    kCoffees = 2,          // CAFES of the grocery
    kSoaps = 3,            // SABOES of cleaning
    kRices = 1,            // ARROZ of the grains
    kBeansSub = 2,         // FEIJAO of the grains
    kGround = 3,           // MOIDO of the coffees
    kPowders = 4,          // EM PO of the soaps
    kClosedSub = 5,        // SUB DESATIVADO of the grains, inactive
    // Products beyond ReportShop's rice (1), beans (2) and soap (3), which get their
    // classes here.
    kCoffee = 4,           // CAFE D'OURO 500G, brand D'OURO (rice: TIO JOAO 1000, cheese: QUEIJARIA 100%)
    kCheese = 5,           // QUEIJO MINAS KG, weighed
    kDelivery = 6,         // SERVICO DE ENTREGA, a service without stock control
    kRetired = 7,          // ARROZ ANTIGO 1KG, inactive
    kUnpriced = 8,         // FEIJAO PRETO 1KG, no price row
    kOrphan = 9,           // DETERGENTE NEUTRO, in an inactive sub-group
    kSponge = 10,          // esponja dupla face, in lower case
    // Suppliers, users and the reserved rows.
    kSupplier = 1,         // DISTRIBUIDORA SUL
    kAdjustment = 999999,  // the stock-adjustment supplier, operation type, payment form
    kStockKeeper = 2,      // user JOSE ESTOQUISTA
    kPurchaseType = 8,     // COMPRA
};

struct StockRow {
    int product;
    const char* quantity; // as stored: debits negative
    QDate date;
    int purchaseInvoice = 0;
    int purchaseOrder = 0;
    int salesInvoice = 0;
    int salesOrder = 0;
    int counterSale = 0;
    const char* dc = nullptr;  // by the sign when not given
    const char* status = "A";
    int adjust = -1;           // PRS_TYPEADJUST; -1 none
    int company = 0;           // the row's own COP_ID; 0 none
};

struct PriceRow {
    int product;
    QDate date;
    const char* cost;          // PRP_PRICECUST
    const char* merchandise;   // PRP_CUSTMER
    const char* replacement;   // PRP_PRICEREP
    const char* status = "A";
    int supplier = kSupplier;
};

class StockShop : public ReportShop
{
protected:
    void SetUp() override;

    void purchaseInvoice(int id, const QDate& date, int company = kCompany, int type = kPurchaseType, int user = 1);
    void purchaseOrder(int id, const QDate& date, int company = kCompany, int type = kPurchaseType);
    // A stock adjustment as the adjustment dialogs and the zeroing leave it: a
    // credit on a purchase invoice, a debit on a sales order, of operation type 999999.
    void creditAdjustment(int document, int product, const char* quantity, const QDate& date, int kind,
                          int company = kCompany, int user = 1);
    void debitAdjustment(int document, int product, const char* quantity, const QDate& date, int kind,
                         int company = kCompany, int user = 1);
    void stock(const StockRow& row);
    // An item line of a sales order.
    void orderItem(int order, int product, const char* quantity, const char* unit, const char* total);
    void price(const PriceRow& row);
    void reference(int product, const char* reference, const char* status = "A");
    // The company's system parameter, as the log-on seeds it.
    void parameter(const char* code, const char* value, int company = kCompany);

private:
    int m_key = 5000;
};

} // namespace reportstest
