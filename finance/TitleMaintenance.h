#pragma once
// The title maintenance and the boleto grouping of the receivables window. The
// resend counter of a boleto title rises when its due date or charges change, so
// the bank gets a new boleto number; the grouping gives several titles of one
// customer, company and bank account one title number, due date and note, so that
// one boleto covers them. QtCore; no throws (database failures are answered).

#include "core/base/Outcome.h"
#include "finance/TDmAccReceivable.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>

// What a boleto of the title depends on besides its value.
struct TitleCharges {
    QDate due;
    Money interest;
    Money fine;
    Money surcharge;
    Money discount;
    bool operator==(const TitleCharges&) const = default;
};

// The charges of the current row of a title set.
TitleCharges ChargesOf(const ClientDataSet& title);

// The counter to store: raised by one when any charge changed and the clerk left the
// counter as it was stored, the clerk's value otherwise.
int ResendAfterEdit(const TitleCharges& opened, const TitleCharges& now, int stored, int typed);

// ACR_REMDESCTO alone, for a title already sent to the bank.
Outcome SaveAnticipatedMode(DbConnection& db, int titleId, bool anticipated);

// Groups the marked titles under the first one's number, due date and note, in one
// transaction. Refused, naming the title, when one is paid, of another customer,
// company or bank account, or already at the bank (it has a digitable line); refused
// when no boleto title is marked. The number of titles grouped.
OutcomeWith<int> GroupBoletoTitles(DbConnection& db, const QList<ReceivableRow>& rows);
