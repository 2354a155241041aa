#pragma once
// The payables data module: the six code lookups of a payable keyed by hand, the
// due date its payment form suggests, the checks and the save of one payable (a new
// one split into its instalments by its payment form's own terms, an edited one
// changed alone), its deletion (refused once paid or when a purchase document owns
// it), the search of one company's payables (cdsSearchAccPayable, filled at each
// search) and the change of one instalment's dates and amounts. Made by the windows
// on the shop connection; the logged-on user signs what it writes. UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QObject>
#include <QString>

class ClientDataSet;
class DbConnection;

namespace finance {

enum class PayableField { Company = 1, OperationType, Supplier, Payment, CostCentre, BankAccount };

struct PayableEntry {
    int id = 0;                 // 0: a new payable
    int companyId = 0;
    int operationType = 0;
    int supplierId = 0;
    int paymentId = 0;
    int costCentre = 0;
    int bankAccount = 0;
    int userId = 0;
    QDate entered;              // SYS_DATE; empty: the server's today
    QDate emission, due, paid;
    Money value, addition, discount, downloaded;
    QString note, titleNumber, barcode, chequeNumber;
    int instalment = 0;
    QChar documentKind = QLatin1Char('D');   // 'C' cheque, 'D' other document
    QString status = QStringLiteral("O");
    int purchaseInvoice = 0, purchaseOrder = 0;
};

enum class PayableMode { ToFallDue = 0, Overdue, Paid };

struct PayableFilter {
    int companyId = 0;
    PayableMode mode = PayableMode::ToFallDue;
    int supplierId = 0, paymentId = 0, operationType = 0, costCentre = 0, bankAccount = 0;
    QString orderNumber, invoiceNumber, title;
    QDate emissionFrom, emissionTo, dueFrom, dueTo, paidFrom, paidTo;
};

// The suggestion for an empty due date when the payment form is chosen.
QDate SuggestPayableDue(const QDate& emission, const QDate& today, int instalments, int daysBetween, bool firstPayParameter);

} // namespace finance

class TDMAccPayble final : public QObject
{
    Q_OBJECT

public:
    TDMAccPayble(DbConnection& db, int userId, QObject* parent = nullptr);
    ~TDMAccPayble() override;

    ClientDataSet* cdsSearchAccPayable;

    // The description of a code; empty when it names nothing (active rows only where
    // the field asks for them).
    QString ValidatePayableField(finance::PayableField field, int code);
    // "Forma de Pagamento" chosen: its description, instalment count and days between.
    struct PaymentTerms {
        QString description;
        int instalments = 0;
        int daysBetween = 0;
        bool found() const { return !description.isEmpty(); }
    };
    PaymentTerms PaymentFormTerms(int paymentId);

    // The save's checks in order, refused on the field's column.
    Outcome CheckPayable(const finance::PayableEntry& entry);
    // Stores the payable; a new one gets its number (written back) and is split into
    // the instalments of the payment form stored with it, in one transaction.
    Outcome SavePayable(finance::PayableEntry& entry);
    OutcomeWith<finance::PayableEntry> LoadPayable(int acpId);
    Outcome DeletePayable(int acpId);

    // Fills cdsSearchAccPayable; refused without a company.
    Outcome Search(const finance::PayableFilter& filter);
    // The listed total: the paid values in the mode "Pagos", else the open balances.
    Money ListedTotal() const { return m_listed; }
    finance::PayableMode Mode() const { return m_mode; }
    // The amount of the current row that the marks count.
    Money RowAmount() const;

    // The instalment dialog's change of one unpaid payable.
    Outcome AdjustInstalment(int acpId, Money discount, Money addition, const QDate& due, const QDate& paid,
                             const QString& note);

private:
    DbConnection& m_db;
    int m_userId;
    Money m_listed;
    finance::PayableMode m_mode = finance::PayableMode::ToFallDue;
};
