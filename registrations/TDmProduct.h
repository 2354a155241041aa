#pragma once
// The product data module: one product (PRD_ID, active products only) with its five
// nested sets, applied with it in one transaction: price rows per company and
// supplier, supplier references, the stock movements and the per-company stock
// totals (read only), and the PIS/COFINS rows per company. Besides, two independent
// sets of the purchasing screens: the price-table list, opened from a structured
// filter with every value bound, and the company's label-printer settings.
//
// The provider skips a modified product whose written fields are all unchanged.
// Display texts (movement kinds, five-digit document codes, regime names, reference
// status) are the fields' own handlers, so grids and reports show the same.
// Created once on the session's shop connection (DmProduct() makes it on first use)
// and kept until the program ends; the connection must outlive it. UI thread only.
// Opening and applying throw DataSetError.

#include "registrations/PriceTableFilter.h"

#include <QObject>

class ClientDataSet;
class DbConnection;
class SqlProvider;
class SqlQuery;

class TDmProduct final : public QObject
{
    Q_OBJECT

public:
    explicit TDmProduct(DbConnection& connection, QObject* parent = nullptr);
    ~TDmProduct() override;

    DbConnection& connection() const { return m_connection; }

    SqlQuery* sqqProduct;
    SqlProvider* dspProduct;
    ClientDataSet* cdsProduct;
    // Nested in each product row by PRD_ID.
    SqlQuery* sqqPriceProduct;
    ClientDataSet* cdsPriceProduct;
    SqlQuery* sqqProductRef;
    ClientDataSet* cdsProductRef;
    SqlQuery* sqqProductxStock;
    ClientDataSet* cdsProductxStock;
    SqlQuery* sqqTotStock;
    ClientDataSet* cdsTotStock;
    SqlQuery* sqqImpost;
    ClientDataSet* cdsImpost;

    // The price-table list (read only): one row per labelled product.
    SqlQuery* sqqSearchTablePrice;
    SqlProvider* dspSearchTablePrice;
    ClientDataSet* cdsSearchTablePrice;
    // The active label-printer settings of a company (COP_ID).
    SqlQuery* sqqTicketArgox;
    SqlProvider* dspTicketArgox;
    ClientDataSet* cdsTicketArgox;

    // Reopens the price-table list for `filter` at its first row (sorting of the
    // list cleared).
    void OpenSearchTablePrice(const PriceTableFilter& filter);
    // Reopens the label settings of the company.
    void OpenTicketArgox(int companyId);

private:
    SqlQuery* query(const char* name, const QString& sql);
    ClientDataSet* detail(SqlQuery* source, const char* name);
    void declareProduct();
    void declarePrices();
    void declareReferences();
    void declareStock();
    void declareTaxes();

    DbConnection& m_connection;
};

// The program's product data module on the session's shop connection.
TDmProduct& DmProduct();
