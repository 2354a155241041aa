#pragma once
// The data of the two purchase report screens ("Listagem de Compras", "Tabela de
// Preço e Estoque"): two read-only chains on the shop connection and the layouts
// they print with. The purchases list is the items of the purchase invoices of a
// period with their stock rows, by supplier; the price-stock list the products of
// the price tables whose validity lies within a period, with the table price and
// the product's stock (the active balance of PRODUCTXSTOCKACCOUNT). Every typed value
// is bound. Shared by both screens (AcquireDmReports): made by the first, gone
// with the last. QtCore; UI thread only.

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class ClientDataSet;
class DbConnection;
class Report;
class ReportPipeline;
class SqlProvider;
class SqlQuery;

struct PurchaseListFilter {
    QDate start;
    QDate end;
    // "Inativo": the cancelled invoices (status 'I'); else every other one.
    bool inactive = false;
    QList<int> suppliers; // empty: every supplier
};

struct PurchaseListStatement {
    QString sql;
    QVariantMap params;
};

PurchaseListStatement BuildPurchaseListStatement(const PurchaseListFilter& filter);

class TDmReports final : public QObject
{
    Q_OBJECT

public:
    explicit TDmReports(DbConnection& connection, QObject* parent = nullptr);
    ~TDmReports() override;

    DbConnection& connection() const { return m_connection; }

    SqlQuery* sqqEntriesSupp;
    SqlProvider* dspEntriesSupp;
    ClientDataSet* cdsEntriesSupp;
    SqlQuery* sqqTablePriceStock;
    SqlProvider* dspTablePriceStock;
    ClientDataSet* cdsTablePriceStock;

    // Closes the list, sets the statement and opens it. Throws on a database error.
    void OpenEntriesSupp(const PurchaseListFilter& filter);
    // The tables whose validity starts on or after `start` and ends on or before `end`,
    // of status 'I' ("Inativo") or 'A'.
    void OpenTablePriceStock(const QDate& start, const QDate& end, bool inactive);

private:
    DbConnection& m_connection;
};

// The module both screens share, made on the session's shop connection when none
// lives; it goes when the last holder lets it go.
std::shared_ptr<TDmReports> AcquireDmReports();

// A report over the open list, walking it through `rows` (kept by the caller beside
// the report). "Compras por período e fornecedores": a group each time the supplier
// changes, kept on one page, with its total.
std::unique_ptr<Report> BuildPurchaseListReport(ReportPipeline& rows);
// "Listagem de Preços": a group and a new page for every validity period.
std::unique_ptr<Report> BuildPriceStockReport(ReportPipeline& rows);
