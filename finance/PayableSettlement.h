#pragma once
// Full settlement and reversal of payables, one transaction per payable. The
// purchase invoice behind a payable is paid ('P') exactly when every live payable of
// it is paid, and open ('O') otherwise, whichever instalment was settled or reversed.
// The supervisor's consent to a reversal is the window's (AskSupervisorPassword).

#include "core/base/Outcome.h"

#include <QDate>
#include <QList>
#include <QString>

class DbConnection;

namespace finance {

struct PayableSettlementInput {
    QDate paidOn;
    int paymentId = 0;        // 0: none
    int bankAccountId = 0;    // 0: none, the payable keeps its own
    int operationType = 0;
    QString note;
};

// The dialog's checks in order: date, payment form, bank account, operation type.
Outcome CheckPayableSettlementInput(DbConnection& db, const PayableSettlementInput& in);

struct PayableRunReport {
    int done = 0;
    QStringList failures;     // "<ACP_ID>: reason"
};

// Settles the open balance of each unpaid payable; paid ones are left alone.
OutcomeWith<PayableRunReport> SettlePayables(DbConnection& db, const QList<int>& payableIds,
                                             const PayableSettlementInput& in, int userId);
// Reopens each paid payable (payment date cleared, paid value 0).
OutcomeWith<PayableRunReport> ReversePayables(DbConnection& db, const QList<int>& payableIds);

} // namespace finance
