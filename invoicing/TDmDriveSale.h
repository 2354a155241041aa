#pragma once
// The sales invoice data module: one DRIVESALE row with what the screens and the
// fiscal document need of its operation type, company, customer, payment, user,
// delivery address, carrier, vehicle and salesman, and as nested details of that row
// its items (twice: all of them, and the printable ones), receivables, stock rows,
// XML documents, links to orders and counter sales, referenced keys of a return,
// instalments and correction letters, all written by one apply of cdsDriveSale in one
// transaction. Besides: the calculated item total and the fifteen item aggregates,
// the display texts, and the lists the browsers read (invoices with bound filters,
// a counter sale's XML, voided numbers). Invoices that are inactive ('I') or the
// stock-adjustment documents of purchasing ('S') never open here.
//
// A record whose written fields did not change sends nothing; a record the database
// refuses stops the apply (all or nothing) and its reason is kept (LastApplyError).
// QtCore only; UI thread only; owned by the window or service that made it on its
// connection. Dataset calls throw DataSetError, statements DbError.

#include "core/params/CompanyParameters.h"
#include "core/sql/LookupStatements.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

// The items' totals the save writes into the header, taken exactly from the item
// rows (the aggregates the screen shows are the same sums).
struct DriveSaleItemTotals {
    Money products;       // TOTITEMGERAL: quantity x unit value
    Money quantity;       // TOTITEMQTDE
    Money icmsBase;       // TOTBASECALC
    Money icms;           // TOTVALUEICMS
    Money stBase;         // TOTALBASECALST
    Money st;             // TOTICMSST
    Money ipi;            // TOTVALUEIPI
    Money netWeight;      // TOTPSOLIQUIDO
    Money grossWeight;    // TOTPSOBRUTO
    Money issBase;        // TOTALBCISS
    Money iss;            // TOTALVALUEISS
    Money itemsNet;       // TOTITEMVALDESC: sum of IDS_VALUETOT
    Money approximateTax; // TOTVALTRI
    Money returnedIpi;    // TOTVALIPIDEV
    Money services;       // IDS_VALUETOT of the service products
    int count = 0;
};

class TDmDriveSale final : public QObject
{
    Q_OBJECT
public:
    // The key a new invoice carries until the save draws its own, and the key of an
    // item row until then.
    static constexpr int kNewInvoiceKey = 99999;
    static constexpr int kNewItemKey = 999999;

    // The module's statements run on `connection`, which must outlive it.
    explicit TDmDriveSale(DbConnection& connection, QObject* parent = nullptr);
    ~TDmDriveSale() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqDriveSale;
    SqlProvider* dspDriveSale;
    ClientDataSet* cdsDriveSale;
    ClientDataSet* cdsItemDriveSale;
    ClientDataSet* cdsItemDriveSale1;
    ClientDataSet* cdsAccountReceivable;
    ClientDataSet* cdsProductxStock;
    ClientDataSet* cdsXmlSale;
    ClientDataSet* cdsDrivexOrderxPoint;
    ClientDataSet* cdsInvoiceReturn;
    ClientDataSet* cdsDriveSalexPayment;
    ClientDataSet* cdsLetterCorretion;

    SqlQuery* sqqConsultSale;
    SqlProvider* dspConsultSale;
    ClientDataSet* cdsConsultSale;
    SqlQuery* sqqPointSaleXml;
    SqlProvider* dspPointSaleXml;
    ClientDataSet* cdsPointSaleXml;
    SqlQuery* sqqNfInutilized;
    SqlProvider* dspNfInutilized;
    ClientDataSet* cdsNfInutilized;

    // Reopens the invoice (key, company); an inactive or stock-adjustment document,
    // or one of another company, opens empty.
    void OpenInvoice(int invoiceId, int companyId);
    // An empty tree, its fields from the statements, to append a new invoice to.
    void OpenNew();
    bool HasInvoice() const;
    bool Editing() const;
    // Drops whatever is unapplied and closes the tree.
    void Discard();
    // "&Novo": an empty tree and a new invoice appended: today's date (the server's)
    // as issue, exit and record date, the placeholder key, status 'O', the user, the
    // shop's COMPANY, freight not prepaid and every amount 0.
    void StartNewInvoice(int userId, const QString& login);
    // "Incluir": an item row appended with the placeholder key and its values and
    // taxes 0.
    void AppendItemRow();

    // Walks every item (the current one kept).
    DriveSaleItemTotals ItemTotals() const;
    // The invoice's discount as the items give it: an item with a percentage discount
    // adds what its discount takes off (the running sum kept to centavos), any other
    // item its IDS_VALUEDISCOUNT.
    Money SumItemDiscounts() const;

    // The invoice list: the base statement (customer not 999999, operation type not
    // 777777, never the stock-adjustment documents) with `condition` added, its values
    // bound from `params`.
    static QString ConsultSaleSql();
    void OpenConsultSale(const QString& condition = QString(), const QVariantMap& params = {},
                         const QString& orderBy = QStringLiteral("DVS.DVS_ID"));
    // The receipt XML rows ('R') of one counter sale.
    void OpenPointSaleXml(int saleId, int terminalId);
    // The voided numbers of a company between two numbers, with the mark column.
    void OpenNfInutilized(int companyId, int fromNumber, int toNumber);
    // The product's stock: the sum of its active ledger rows (GetProductStock).
    Money ProductStock(int productId);
    // The price of the product (by key, or by bar code when `barcode` is given) in an
    // active price table valid on `date`; nullopt when none has it.
    std::optional<Money> TablePrice(int productId, const QString& barcode, const QDate& date);

    // SYSTEMPARAMETERSXCOMP value, read once per company until ClearParameterCache.
    QString Parameter(const QString& code, int companyId = 0);
    void ClearParameterCache() { m_parameters.clear(); }
    // The server's date, today when it cannot be read (the day log says why).
    QDate ServerDate();
    // The module's kept read questions.
    LookupStatements& Lookups() { return m_lookups; }

    // The database's words for the record the last apply stopped at.
    const QString& LastApplyError() const { return m_applyError; }
    void ClearApplyError() { m_applyError.clear(); }

private:
    ClientDataSet* detail(const char* name, const QString& sql);
    ClientDataSet* list(const char* name, SqlQuery*& query, SqlProvider*& provider);
    void declareFields();
    void declareItemFields();
    void calcItem(ClientDataSet& items);

    DbConnection& m_connection;
    LookupStatements m_lookups;
    CompanyParameters m_parameters;
    QString m_applyError;
    struct ItemCalcFields {
        DataField* type = nullptr;
        DataField* quantity = nullptr;
        DataField* unit = nullptr;
        DataField* discount = nullptr;
        DataField* total = nullptr;
    } m_itemCalc;
};

// VALUETOTITEM: quantity x unit value less the discount, an amount for type 'F', a
// percentage of that product for 'P', none for any other type; four decimals.
Money DriveSaleItemTotal(Money quantity, Money unitValue, Money discount, const QString& discountType);

// The state registration a customer is invoiced with: the rural producer's when it
// has one, else the state registration.
QString CustomerStateRegistration(const QString& stateRegistration, const QString& ruralRegistration);
