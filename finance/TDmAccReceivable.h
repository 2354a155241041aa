#pragma once
// The receivables data module: the search result of the receivables window
// (cdsSearchAccReceivable, its statement replaced by each search), the rows of one
// title (cdsAccountReceivable) with their cash-closing rows, order, invoice and
// linked row nested and written by one apply in one transaction, the company, the
// invoices of an order, and the in-memory sets of the duplicate and boleto runs.
// A title row whose written fields did not change sends nothing; a record the
// database refuses stops the apply and its reason is kept (LastApplyError).
// QtCore only; UI thread only; made once at the back office's start on the shop's
// connection, which must outlive it. Dataset calls throw DataSetError, statements
// DbError.

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QObject>
#include <QString>

// One row of the search set, as the operations on titles read it.
struct ReceivableRow {
    int id = 0;            // IDACR: the row's ACR_ID
    int grouped = 0;       // ACR_GROUPED
    int link = 0;          // ACR_ID_LINK; 0 on a main row
    int orderId = 0;
    int invoiceId = 0;
    int saleId = 0;
    int terminalId = 0;
    int companyId = 0;
    int customerId = 0;
    int paymentId = 0;
    QString instalment;    // ACR_NUMBERPARC
    QString status;
    QString note;
    bool card = false;     // PAY_CREDITDEBIT 'S'
    bool billet = false;   // PAY_GERBILLET 'S'
    bool marked = false;   // X
    Money value;
    Money received;        // ACR_VALUEDOWNLOADED
    Money interest;        // the search's interest, in cents
    Money total;           // the search's TOTAL
    QDate entryDate;
    QDate dueDate;
    QDate paymentDate;
};

// Reopens a search set on a new statement: its sort indexes cleared and every value
// bound as a parameter.
void ReopenSearchSet(ClientDataSet& set, const QString& sql, const QVariantMap& params);

class TDmAccReceivable final : public QObject
{
    Q_OBJECT
public:
    explicit TDmAccReceivable(DbConnection& connection, QObject* parent = nullptr);
    ~TDmAccReceivable() override;

    DbConnection& Connection() const { return m_connection; }

    SqlQuery* sqqSearchAccReceivable;
    SqlProvider* dspSearchAccReceivable;
    ClientDataSet* cdsSearchAccReceivable;

    SqlQuery* sqqAccountReceivable;
    SqlProvider* dspAccountReceivable;
    ClientDataSet* cdsAccountReceivable;
    ClientDataSet* cdsClosingCash;
    ClientDataSet* cdsOrderSale;
    ClientDataSet* cdsDriveSale;
    ClientDataSet* cdsAccountLink;

    SqlQuery* sqqCompany;
    SqlProvider* dspCompany;
    ClientDataSet* cdsCompany;
    SqlQuery* sqqOrderXDriveSale;
    SqlProvider* dspOrderXDriveSale;
    ClientDataSet* cdsOrderXDriveSale;

    // In memory: the duplicate print's duplicates and their items (linked by FATNBR)
    // and the boleto run's titles; their runs give them their fields.
    ClientDataSet* cdsDuplicate;
    ClientDataSet* cdsItemDuplicate;
    ClientDataSet* cdsBillet;

    // Replaces the search statement and opens the search set (closed first, so a
    // failing statement leaves it closed).
    void OpenSearch(const QString& sql, const QVariantMap& params);
    // The search set's current row; a default row when there is none.
    ReceivableRow CurrentSearchRow() const;
    // Every row of the search set, in grid order (the cursor is kept).
    QList<ReceivableRow> SearchRows() const;

    // Opens the rows of the title of `row`: by its order when it has one, else its
    // invoice, else its counter sale, always with its instalment label.
    void OpenTitle(const ReceivableRow& row);
    // Opens the title set by its seven parameters' values (-1 meaning any).
    void OpenTitle(int orderId, int invoiceId, int saleId, const QString& instalment);

    void OpenCompany(int companyId);
    void OpenOrderInvoices(int orderId, int invoiceId, int companyId);

    // Applies the title set with no tolerated errors; false keeps the reason.
    bool ApplyTitle();
    const QString& LastApplyError() const { return m_applyError; }

private:
    ClientDataSet* detail(const char* name, const QString& sql, const ClientDataSet::MasterLink& link);
    void declareMoneyFields(ClientDataSet* set);

    DbConnection& m_connection;
    QString m_applyError;
};

// The back office's module, made on the session's shop connection at start-up (or
// at first use) and kept until the program ends.
TDmAccReceivable& DmAccReceivable();
