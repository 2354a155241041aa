#pragma once
// Ctrl+I: back-office orders and pre-sales (ORDERSALE rows still 'N') finished at the
// counter. The list of a day (standard mode: orders and pre-sales with their order
// payments or, without them, their receivables; consultation mode, PST_IMPORTSALE
// 'S': every order of the day with its PAYMENTIMPORT rows), the ticks and the buyer's
// document kept in the list only, and the import of one ticked order as a counter
// sale:
//
//     OrderImport import(sale);                       // CounterSale of the sale screen
//     import.Search(date, number);                    // the list, bound values
//     for (const ImportOrderRow& row : import.TickedOrders()) {
//         const ImportedOrder r = import.ImportOrder(row, hooks);
//         if (r.end == ImportedOrder::End::Stopped) break;
//     }
//
// An order is claimed ('N' -> 'S', exactly one row) before its sale is built, so two
// counters never sell the same order; it is handed back ('N') when the sale cannot
// be built, stored or emitted, unless a completed sale of it stands. The fiscal
// printer's Z reduction is asked before anything is written. The items keep the
// order's line discounts, grouped by product, package and price; a discount of the
// order's header that the lines do not carry is laid on the items too, so that the
// document's item discounts add up to the sale's discount. The payments go through
// CounterSale::RecordSalePayments, which completes the sale and emits its document
// (fiscal printer coupon, CF-e or NFC-e) as for a sale keyed at the counter.
// Borrows the sale's data module; QtCore; UI thread.

#include "pos/CounterSale.h"

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ClientDataSet;
class SqlProvider;
class SqlQuery;
class TDmBasicEcf;

// One ticked row of the list, as the import takes it.
struct ImportOrderRow {
    int orderId = 0;   // ODS_ID
    int customerId = 0; // PEO_ID
    int companyId = 0; // COP_ID
    QDate date;        // ODS_DATE
    QString buyerName; // PEO_NAME (the buyer's document dialog may have changed it)
    QString buyerDocument; // PEO_DOC, digits
};

// One item of the sale built from an order line group.
struct ImportedItem {
    int productId = 0;
    QString description;       // as printed (PRODUTOECF)
    QString unit;              // IOS_EMBSALE
    QString rate;              // IFG_TRIBECF
    Money quantity;
    Money unitPrice;
    Money total;               // quantity x unit price
    Money discount;            // the group's line discounts and its share of the header's
    Money approximateTaxRate;  // TBT_ALQTA
};

// The share of `headerDiscount` the items do not carry yet, laid on them in
// proportion to what each still costs (the last takes the rounding); an item never
// goes below zero. Returns the items' discounts added up.
Money LayHeaderDiscount(QList<ImportedItem>& items, Money headerDiscount);

// What the screen shows of the sale before its payments.
struct ImportedSaleScreen {
    QString customer;        // the customer box
    QStringList receiptLines; // the header and one line per item
    Money subtotal;          // what is to be paid
};

struct OrderImportHooks {
    // The payment step's hooks (the emission, the wait window).
    SalePaymentHooks payment;
    // The sale on the screen, before its payments are recorded.
    std::function<void(const ImportedSaleScreen& sale)> showSale;
};

struct ImportedOrder {
    enum class End {
        Imported,   // the sale is completed (and its document emitted)
        PassedOver, // this order was not imported; the next ones are
        Stopped,    // the import ends here
    };
    End end = End::PassedOver;
    // What the cashier must be told (Done without text when nothing).
    Outcome outcome;
    int posId = 0;
    // The last payment's recording (receipt lines, notices, the memo to print).
    RecordedPayment payment;
};

class OrderImport final : public QObject
{
    Q_OBJECT

public:
    explicit OrderImport(CounterSale& sale, QObject* parent = nullptr);
    ~OrderImport() override;

    // PST_IMPORTSALE 'S' lists every order of the day without importing any.
    bool ConsultationMode() const;

    // The lists (X, ODS_ID, PEO_NAME, PEO_DOC, ODS_DATE, ODS_VALUETOTUNIT,
    // ODS_VALUEDISCOUNT, PEO_ID, COP_ID, ACR_VALUEDOWNLOADED) and the payments of the
    // current order (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, OSP_VALUEBUY).
    ClientDataSet* cdsImportSale;
    ClientDataSet* cdsImpSalexPayOrd;
    ClientDataSet* cdsImpSalePayAcc;
    ClientDataSet* cdsConsultImport;
    ClientDataSet* cdsConsultPayment;

    // The mode's list.
    ClientDataSet* List() const;
    // The orders of `date` ("Data Pedido"), or only the order numbered `number` when
    // it is not empty. Refused, naming ODS_DATE, without a date; refused, naming
    // ODS_ID, for a number that is no number. Failed with the database's
    // reason (logged).
    Outcome Search(const QDate& date, const QString& number);
    // The payments of the list's current order reopened; the one shown: consultation
    // mode the PAYMENTIMPORT rows, standard mode the order's payments when it has
    // any, else its receivables.
    ClientDataSet* RefreshPayments();
    ClientDataSet* ShownPayments() const { return m_shown; }
    // The list's current row ticked or unticked.
    void ToggleTick();
    // The buyer's document and name for the current row (kept in the list only).
    void SetBuyer(const QString& document, const QString& name);
    // "&Transmitir": Refused "Não há Venda(s) Marcada(s)!" without a ticked row, else
    // the question of the terminal's kind (answered: Done).
    Outcome CheckConfirm(const Confirmations& answers = {});
    // The ticked rows in the list's order; none in consultation mode.
    QList<ImportOrderRow> TickedOrders() const;

    // One ticked order made a sale, emitted and paid.
    ImportedOrder ImportOrder(const ImportOrderRow& row, const OrderImportHooks& hooks);

private:
    bool listUsable() const;
    // The order's grouped lines, its header's payment method (id 0: none) and discount.
    QList<ImportedItem> readItems(const ImportOrderRow& row, SalePaymentMethod& headerPayment, Money& headerDiscount);
    // Done when this counter turned the order to 'S'; Refused when another holds or
    // took it; Failed when the database could not say.
    Outcome claim(int orderId);
    void handBack(int orderId);
    Outcome openFiscalCoupon(const QString& document, const QString& customer, QString& ccf, QString& coo);

    CounterSale& m_sale;
    TDmBasicEcf& m_ecf;
    ClientDataSet* m_shown = nullptr;
    SqlQuery* m_queries[5] = {};
    SqlProvider* m_providers[5] = {};
};
