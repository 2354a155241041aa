#pragma once
// The purchase-order data module: one ORDERBUY row with its items, payables, stock
// rows, price rows and goods-exchange links as nested details, written by one apply
// in one transaction; the calculated item totals, margins and aggregates; the price
// row an item implies; and the voiding of a goods-exchange voucher, which the sales
// side records as a purchase order of the shop itself. QtCore only; UI thread only;
// owned by its parent (the global DmOrderBuy lives as long as the program). Dataset
// calls throw DataSetError, statements DbError.

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QHash>
#include <QObject>
#include <QString>

class TDmOrderBuy final : public QObject
{
    Q_OBJECT
public:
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

    // The price row of the current item (cdsPriceProduct's current record, in edit or
    // insert): supplier and states when empty, the item's unit value as the cost, the
    // incidence of the company's regime, and the sale prices the pricing routine gives.
    // A new row takes `newKey`, the item's product and order, status 'A' and the
    // order's company; the row is posted. False, the row left in edit, when the
    // pricing failed ("Erro ao gerar Preço de Venda, Preço não calculado!" is the
    // caller's to show).
    bool FillPriceRow(int newKey);

    // Sets a goods-exchange voucher (its ORDERBUY row of that company) and its stock
    // credits void inside `tx`, the caller's transaction. False when no active
    // voucher of that key and company exists (nothing changed).
    bool VoidExchangeVoucher(DbTransaction& tx, int orderId, int companyId);

    // SYSTEMPARAMETERSXCOMP value of the order's company, read once per code until the
    // next OpenOrder.
    QString Parameter(const QString& code);

private:
    void declareFields();
    void calcItem(ClientDataSet& items);
    QString supplierReference(int productId);

    DbConnection& m_connection;
    QHash<QString, QString> m_parameters;
};

// The running program's module; null before start-up made it.
extern TDmOrderBuy* DmOrderBuy;
