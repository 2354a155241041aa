#pragma once
// The sales order data module: the order tree of one ORDERSALE row (items, stock
// rows, receivables, payment rows and the customer's merchandise-credit row as nested
// details, written by one apply in one transaction), the calculated item totals and
// aggregates, the payment list, the exchange vouchers, the print and duplicate sets,
// and the statements the order's rules run. Orders, quotes, service orders,
// point-of-sale orders and pre-sales all live here; the forms and routines of sales
// read and write through it. QtCore only; UI thread only; owned by the window or
// service that made it on its connection. Dataset calls throw DataSetError,
// statements DbError.

#include "core/sql/LookupStatements.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "sales/OrderMoney.h"
#include "sales/OrderReceipt.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Totals of the items as the order form shows them.
struct OrderItemsSummary {
    Money quantity;        // "Qtde": sum of the quantities
    Money productsTotal;   // "Total Produtos": sum of quantity x unit price
    Money discountTotal;   // OrderDiscountTotal: sum of VALUETOTSDSCTO - IOS_VALUETOT
    Money surchargeTotal;  // OrderAcrescimoTotal
    int count = 0;
};

class TDmOrderSale final : public QObject
{
    Q_OBJECT
public:
    // The module's statements run on `connection`, which must outlive it.
    explicit TDmOrderSale(DbConnection& connection, QObject* parent = nullptr);
    ~TDmOrderSale() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqOrderSale;
    SqlProvider* dspOrderSale;
    ClientDataSet* cdsOrderSale;
    ClientDataSet* cdsItemOrderSale;
    ClientDataSet* cdsProductxStock;
    ClientDataSet* cdsAccountReceivable;
    ClientDataSet* cdsOrderSalexPayment;
    // The customer's ORDEREXTRACT rows of this order: nested in the order so that its
    // credit row is written in the order's own transaction.
    ClientDataSet* cdsDebitPeople;
    ClientDataSet* cdsOrderXDriveSale;

    SqlQuery* sqqPayment;
    SqlProvider* dspPayment;
    ClientDataSet* cdsPayment;
    SqlQuery* sqqPrintTrade;
    SqlProvider* dspPrintTrade;
    ClientDataSet* cdsPrintTrade;

    // In-memory print sets (sales/printing).
    ClientDataSet* cdsPrint;
    ClientDataSet* cdsDuplicate;
    ClientDataSet* cdsItemDuplicate;
    // The receivables a duplicate prints from (statement set at print time) and the
    // company whose logo it shows.
    SqlQuery* sqqSearchAccReceivable;
    SqlProvider* dspSearchAccReceivable;
    ClientDataSet* cdsSearchAccReceivable;
    SqlQuery* sqqCompany;
    SqlProvider* dspCompany;
    ClientDataSet* cdsCompany;

    // The hide-values choice of the print options dialog (0 hide, 1 show).
    int HideValues = 1;

    // Reopens the order tree of (orderId, companyId); -1 and 0 give an empty tree to
    // append a new order to.
    void OpenOrder(int orderId, int companyId);
    bool HasOrder() const;
    bool Editing() const;

    // Totals walked over every item (the current item is kept).
    OrderItemsSummary ItemsSummary() const;
    // Recomputes IOS_VALUETOT of the current item (it must be in edit or insert).
    void StoreItemTotal();
    // The base price (before the surcharge) of the current item.
    Money ItemBasePrice() const;
    // The kind of the current item's discount ('F' an amount, 'P' a percentage), shown
    // as PRD_TYPEDISCOUNT and stored with the item (IOS_TYPEDISCOUNT), so that the
    // item reads back with the amounts it was saved with.
    void SetItemDiscountType(const QVariant& type);
    // Sets the current item's unit price to `basePrice` with its surcharge added.
    void SetItemPrice(Money basePrice, bool applySurcharge);

    // Sum of OSP_VALUEBUY over the payment rows.
    Money TotalPayments() const;
    // A payment row the payment dialog adds carries a placeholder key (below zero)
    // until the save draws its key with the others: one draw for the whole save, not
    // one per payment. The rows still waiting for a key, the placeholder of the next
    // one (unique among them), and the keys given to them in
    // that order from `firstKey` on.
    int NewPaymentRows() const;
    int NextPaymentPlaceholder() const;
    void KeyNewPaymentRows(int firstKey);

    // The receipt of the current order and the exchange voucher it was paid with.
    QStringList& PrintReceiptItems(QStringList& lines, const QString& cancelMark, int exchangeOrderId);
    QStringList& PrintReceiptHeader(QStringList& lines, const QString& kind);
    QStringList& PrintReceiptFooter(QStringList& lines);
    ReceiptOrder CurrentReceipt(int exchangeOrderId);

    // SYSTEMPARAMETERSXCOMP value, read once per code and company while the cache
    // holds it; ClearParameterCache() forgets them (a new order, a new posting).
    QString Parameter(const QString& code, int companyId = 0);
    void ClearParameterCache() { m_parameters.clear(); }

    // A statement prepared once on the connection and kept for the module's life.
    DbStatement& Statement(const QString& sql);
    // Runs a cached statement: inside the open lookup transaction, else in its own.
    DbResult Query(const QString& sql, const QVariantMap& params);
    // Runs a cached statement for a quick look-up (a scan at the counter): inside the
    // open lookup transaction, else in a read-only, read-committed transaction the
    // module keeps open, so each statement sees what is committed when it runs and
    // pays no transaction start and commit. Such a transaction holds back no garbage
    // collection; one the connection lost (a reconnect) is replaced once.
    DbResult Lookup(const QString& sql, const QVariantMap& params);

    // While it lives, the module's lookups share one read transaction (a save asks
    // some thirty questions; each in a transaction of its own would cost more than
    // writing the order). Committed when it ends; nothing is written through it.
    class LookupScope final
    {
    public:
        explicit LookupScope(TDmOrderSale& module);
        ~LookupScope();
        LookupScope(const LookupScope&) = delete;
        LookupScope& operator=(const LookupScope&) = delete;

    private:
        TDmOrderSale& m_module;
        bool m_owner = false;
    };

    // PDS_IDSUP of the product's first active supplier link; empty when none.
    QString SupplierReference(int productId);

    // The instalment terms of a payment method and its card flag (PAY_CREDITDEBIT);
    // nullopt when the method does not exist.
    std::optional<InstalmentTerms> PaymentTerms(int paymentId, QString* creditDebit = nullptr);
    // Appends one receivable per instalment to cdsAccountReceivable for the current
    // order (its company, operation, customer, salesman and date) and the payment
    // method, keys from `firstKey` on; an instalment due on the order date is written
    // as paid on the server's date, less its card fee.
    void AppendReceivables(const QList<Instalment>& parts, int firstKey, int paymentId, int userId);

    // Deletes every receivable row of the current order.
    void ClearReceivables();
    // Items whose stock is moved (PRD_CONTROLSTOCK 'S'): the stock debits they take.
    int StockDebitCount() const;
    // Deletes the order's stock rows and, when `moveStock`, writes one debit per item
    // whose stock is moved (the quantity negated, on the order's date and company),
    // keys from `firstKey` on.
    void RebuildStockDebits(bool moveStock, int firstKey);

    // The cash day of `day` is closed: it has closing rows (types other than 'O', 'C'
    // and 'D'). Asked afresh every time, never remembered.
    bool CashDayClosed(const QDate& day);
    // The server's clock, never the workstation's; the workstation's only when the
    // server cannot be asked (the failure is in the day log).
    QDate ServerDate();
    QString ServerTime();

private:
    void declareOrderFields();
    void declareItemFields();
    void calcItem(ClientDataSet& items);
    // The server's clock through the kept read transaction; invalid when it could not
    // be read (the failure is in the day log).
    QDateTime serverNow();

    DbConnection& m_connection;
    QHash<QString, QString> m_parameters;
    LookupStatements m_lookups;
    std::unique_ptr<DbTransaction> m_lookupTx;
    struct ItemCalcFields {
        DataField* type = nullptr;
        DataField* quantity = nullptr;
        DataField* unit = nullptr;
        DataField* discount = nullptr;
        DataField* total = nullptr;
        DataField* net = nullptr;
        DataField* netCopy = nullptr;
    } m_itemCalcFields;
    bool m_settingPrice = false;
};

// Money of a value read from a NUMERIC (Money) or FLOAT (double) column; 0 for NULL.
Money VariantMoney(const QVariant& value);
// Money of a field that may be a NUMERIC or a FLOAT column.
Money FieldMoney(const DataField* field);
// The field's trimmed text, for the 'S'/'N' flags and codes.
QString FieldText(const DataField* field);
