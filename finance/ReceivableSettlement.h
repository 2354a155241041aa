#pragma once
// Settling receivables without a window: the settlement dialog's checks, the full
// settlement of marked titles, the partial settlement of one title and the reversal
// of paid ones. Each title is written in one transaction of its own; a run ends
// saying how many titles it settled or reversed and which it could not, and why.
// No title is settled on a day whose cash is closed unless it is paid by card, and
// none paid on a closed day is reversed. The supervisor's consent to a reversal is
// the caller's to ask. UI thread; the caller's connection; every value bound.

#include "finance/TDmAccReceivable.h"

#include "core/base/Outcome.h"
#include "registrations/CustomerCredit.h"

#include <QDate>
#include <QList>
#include <QString>

// What the settlement dialog collects, as typed.
struct SettlementInput {
    bool partial = false;       // the amount is asked (partial settlement)
    Money amount;               // "Valor a ser baixado"
    QString paymentCode;        // "F de Pagto"
    QString operationTypeCode;  // "Tipo de Operação"
    QString bankAccountCode;    // "Conta Bancária"
    QDate paymentDate;          // "Data do Pagamento"
    QString note;
    bool creditDebitPayment = false; // the current title is paid by a card form
};

// The dialog's eight checks in their order, against the current title's total.
// Refused with the field whose control takes the focus: ACR_VALUEDOWNLOADED,
// ACR_DATEPAYMENT, PAY_ID, BAN_ID or TPT_ID.
Outcome CheckSettlementInput(DbConnection& connection, const SettlementInput& input, Money titleTotal,
                             const CashDayClosed& cashClosed);

// The financial payment form's description; empty when the code names none.
QString FinancialPaymentDescription(DbConnection& connection, const QString& code);
// The description of an operation type of the financial kind (5); empty when none.
QString FinancialOperationTypeDescription(DbConnection& connection, const QString& code);
// BAN_AGEN of the bank account; empty when none.
QString BankAccountAgency(DbConnection& connection, const QString& code);

// What a run did: the titles written and, per title that could not be, why.
struct SettlementReport {
    int done = 0;
    QStringList failures;
};

class ReceivableSettlement final
{
public:
    ReceivableSettlement(TDmAccReceivable& module, CashDayClosed cashClosed, int userId);

    // Settles every marked row of `rows` in full, title by title. Refused with
    // "Nenhum a registro baixado" when none is marked; otherwise Done (a notice when
    // some title failed) with the count and the failures.
    OutcomeWith<SettlementReport> SettleInFull(const QList<ReceivableRow>& rows, const SettlementInput& input);
    // Records a partial receipt of `input.amount` on the title of `row`: the main
    // row's received amount grows, its order becomes 'P', and a paid row linked to the
    // main row holds the receipt; one apply.
    Outcome SettlePartially(const ReceivableRow& row, const SettlementInput& input);
    // Reverses the marked rows of a "Pagos" list, title by title: the title's marked
    // partial rows are deleted, its main row reopened with the partial receipts that
    // remain and its first cash-closing row dropped, in one apply per title. Refused,
    // with nothing changed, when a marked row was paid on a closed cash day.
    OutcomeWith<SettlementReport> Reverse(const QList<ReceivableRow>& rows);

private:
    TDmAccReceivable& m_module;
    CashDayClosed m_cashClosed;
    int m_userId;
};

// The amount a full settlement records as received: the total when above 0, the
// title's value when the total is negative, else 0.
Money FullSettlementAmount(const ReceivableRow& row);
