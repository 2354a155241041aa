#pragma once
// The purchase-order data module: one ORDERBUY row with its items, payables, stock
// rows, price rows and goods-exchange links as nested details, written by one apply
// in one transaction; the calculated item totals, margins and aggregates; the price
// row an item implies; and the voiding of a goods-exchange voucher, which the sales
// side records as a purchase order of the shop itself. QtCore only; UI thread only;
// owned by its parent (the global DmOrderBuy lives as long as the program). Dataset
// calls throw DataSetError, statements DbError.

#include "core/lookups/SalePrice.h"
#include "core/sql/LookupStatements.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

class TDmOrderBuy final : public QObject
{
    Q_OBJECT
public:
    // The key a new order and its new detail rows carry until the save draws theirs.
    static constexpr int kNewKey = 99999;
    // The reserved supplier of goods-exchange vouchers and stock counts: their rows
    // are written through this module but are no purchase orders of the form.
    static constexpr int kReservedSupplier = 999999;

    // The module's statements run on `connection`, which must outlive it.
    explicit TDmOrderBuy(DbConnection& connection, QObject* parent = nullptr);
    ~TDmOrderBuy() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqOrderBuy;
    SqlProvider* dspOrderBuy;
    ClientDataSet* cdsOrderBuy;
    ClientDataSet* cdsItemOrderBuy;
    ClientDataSet* cdsAccountPayable;
    ClientDataSet* cdsProductxStock;
    ClientDataSet* cdsPriceProduct;
    ClientDataSet* cdsTradeSale;

    // Reopens the order tree of (orderId, companyId); an inactive order is not found.
    // 0 and 0 give an empty tree to append a new order to.
    void OpenOrder(int orderId, int companyId);
    bool HasOrder() const;
    // The order is being inserted or edited.
    bool Editing() const;
    // Drops whatever is unapplied and closes the tree.
    void Discard();

    // The price row of the current item (cdsPriceProduct's current record, in edit or
    // insert): supplier and states when empty, the item's unit value as the cost, the
    // incidence of the company's regime, and the sale prices the pricing routine gives:
    // PRP_PRICEREP, PRP_CUSTMER, PRP_PRICEMARGZERO, the markup price as PRP_MARKUP,
    // PRP_PRICEEND and PRP_PRICESALE, and the replacement cost plus the product's
    // margin (PRD_MRGLUCRO) as PRP_MARGIN, as the product registration keeps them.
    // A new row takes `newKey`, the item's product and order, status 'A' and the
    // order's company; the row is posted. False when the pricing failed ("Erro ao
    // gerar Preço de Venda, Preço não calculado!" is the caller's to show): the row is
    // left in edit, or posted without prices when `postOnFailure` is set.
    bool FillPriceRow(int newKey, bool postOnFailure = false);
    // The exact figures of the last pricing, before the columns keep their decimals.
    const SalePriceOutput& LastSalePrice() const { return m_lastPrice; }

    // Sets a goods-exchange voucher (its ORDERBUY row of that company) and its stock
    // credits void inside `tx`, the caller's transaction. False when no active
    // voucher of that key and company exists (nothing changed).
    bool VoidExchangeVoucher(DbTransaction& tx, int orderId, int companyId);

    // SYSTEMPARAMETERSXCOMP value of the order's company, read once per code until the
    // next OpenOrder.
    QString Parameter(const QString& code);
    // The server's date, read once per opening of an order; today when unreadable.
    QDate ServerDate();

    // Statements kept for the module's life and the lookups' read transaction.
    DbStatement& Statement(const QString& sql) { return m_lookups.statement(sql); }
    DbResult Lookup(const QString& sql, const QVariantMap& params = {}) { return m_lookups.query(sql, params); }
    void EndLookups() { m_lookups.end(); }

    // The database's words for the record the last apply stopped at.
    const QString& LastApplyError() const { return m_applyError; }
    void ClearApplyError() { m_applyError.clear(); }

private:
    void declareFields();
    void calcItem(ClientDataSet& items);
    QString supplierReference(int productId);

    DbConnection& m_connection;
    LookupStatements m_lookups;
    IcmsRates m_rates;
    QHash<QString, QString> m_parameters;
    QDate m_serverDate;
    SalePriceOutput m_lastPrice;
    QString m_applyError;
};

// The running program's module; null before start-up made it.
extern TDmOrderBuy* DmOrderBuy;
