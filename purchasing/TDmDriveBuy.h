#pragma once
// The purchase invoice data module: one DRIVEBUY row with what the screens and the
// fiscal document need of its supplier, company, operation type, carrier and
// vehicle, and as nested details of that row its stored XML documents, items, price
// rows, stock rows, payables, referenced documents and correction letters, all
// written by one apply of cdsDriveBuy in one transaction. Besides: the item
// calculations and aggregates, the display texts of documents, postal codes,
// telephones and totals, and the list of invoices (cdsConsultBuy) a browser filters
// with bound values. The company's proxy credentials are not read into it.
//
// A record whose written fields did not change sends nothing; a record the database
// refuses stops the apply (all or nothing) and its reason is kept for the caller
// (LastApplyError). QtCore only; UI thread only; owned by the window or service
// that made it on its connection. Dataset calls throw
// DataSetError, statements DbError.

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

#include <memory>

// The items' totals as the form shows them (two decimals, as on the screen), taken
// exactly from the item rows.
struct DriveBuyItemTotals {
    Money products;     // "Total Produtos": sum of quantity x unit value
    Money quantity;     // "Qtde"
    Money icmsBase;     // "Base Calculo"
    Money icms;         // "Vlr ICMS"
    Money stBase;       // "B. Calc. Icms ST"
    Money st;           // "Vlr Icms ST"
    Money ipi;          // "Valor IPI "
    Money freight;      // "Valor Frete"
    Money expenses;     // "Outras Desp"
    Money discount;     // the items' discounts
    int count = 0;
};

class TDmDriveBuy final : public QObject
{
    Q_OBJECT
public:
    // The key a new invoice and its new detail rows carry until the save draws theirs.
    static constexpr int kNewKey = 99999;

    // The module's statements run on `connection`, which must outlive it.
    explicit TDmDriveBuy(DbConnection& connection, QObject* parent = nullptr);
    ~TDmDriveBuy() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqDriveBuy;
    SqlProvider* dspDriveBuy;
    ClientDataSet* cdsDriveBuy;
    ClientDataSet* cdsXmlBuy;
    ClientDataSet* cdsItemDriveBuy;
    ClientDataSet* cdsPriceProduct;
    ClientDataSet* cdsProductxStock;
    ClientDataSet* cdsAccountPayable;
    ClientDataSet* cdsInvoiceReturn;
    ClientDataSet* cdsLetterCorretion;

    SqlQuery* sqqConsultBuy;
    SqlProvider* dspConsultBuy;
    ClientDataSet* cdsConsultBuy;

    // Reopens the invoice (id, company); a deleted invoice or one of another company
    // opens empty. The description-with-reference of the invoice's products that
    // have none is filled in once here.
    void OpenInvoice(int invoiceId, int companyId);
    // An empty tree, its fields from the statements, to append a new invoice to.
    void OpenNew();
    bool HasInvoice() const;
    bool Editing() const;
    // Drops whatever is unapplied and closes the tree.
    void Discard();

    // The list statement (never the stock-adjustment documents of status 'S'); a caller
    // adds its conditions, ANDed to its WHERE, with bound values.
    static QString ConsultBuySql();
    void OpenConsultBuy(const QString& condition = QString(), const QVariantMap& params = {});

    DriveBuyItemTotals ItemTotals() const;

    // SYSTEMPARAMETERSXCOMP value of the invoice's company (the shop's COMPANY
    // parameter's when no invoice is open), read once until ClearParameterCache.
    QString Parameter(const QString& code);
    QString Parameter(const QString& code, int companyId);
    void ClearParameterCache() { m_parameters.clear(); }
    // The server's date, read once per opening of an invoice; today when unreadable.
    QDate ServerDate();

    // A statement prepared once and kept for the module's life.
    DbStatement& Statement(const QString& sql);
    // A kept statement run in a read-only, read-committed transaction the module
    // keeps open (each statement sees what is committed when it runs; one lost with
    // the connection is replaced once).
    DbResult Lookup(const QString& sql, const QVariantMap& params = {});
    // Ends the kept read transaction (before the connection closes).
    void EndLookups();

    // The database's words for the record the last apply stopped at.
    const QString& LastApplyError() const { return m_applyError; }
    void ClearApplyError() { m_applyError.clear(); }

private:
    ClientDataSet* detail(const char* name, const QString& sql);
    void declareFields();
    void calcItem(ClientDataSet& items);
    void fillDescriptionReferences();
    QString firstReference(int productId);

    DbConnection& m_connection;
    QHash<QString, QString> m_parameters;
    LookupStatements m_lookups;
    QDate m_serverDate;
    QHash<int, QString> m_references; // first supplier reference by product, per opening
    QString m_applyError;
    struct ItemFields {
        DataField* quantity = nullptr;
        DataField* unit = nullptr;
        DataField* freight = nullptr;
        DataField* expenses = nullptr;
        DataField* replacement = nullptr;
        DataField* salePrice = nullptr;
        DataField* total = nullptr;
        DataField* totalFreight = nullptr;
        DataField* totalExpenses = nullptr;
        DataField* margin = nullptr;
        DataField* markup = nullptr;
    } m_item;
};

// A value read from a NUMERIC (Money) or FLOAT (double) column as Money, as a field's
// asMoney() gives it; 0 for NULL.
Money AmountOf(const QVariant& value);
