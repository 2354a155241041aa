#pragma once
// The instalments of a payable keyed by hand: the payable as saved becomes the
// first instalment and the further ones follow it, each `daysBetween` after the
// previous one. The base shares add up to the payable's value to the cent (the last
// takes the remainder); the interest of the payment form is added to every further
// instalment. An instalment due on the entry day is born paid, at its own value.

#include "core/base/Outcome.h"
#include "core/helpers/Instalments.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>

class DbConnection;

namespace finance {

struct PayableInstalment {
    int number = 0;
    Money value;
    QDate due;
    bool paid = false;      // due on the entry day
};

// Refused when the value is too small for the count (a last share of 0 or below).
OutcomeWith<QList<PayableInstalment>> PlanPayableInstalments(Money total, const QDate& firstDue,
                                                             const QDate& entryDate, const InstalmentTerms& terms);

// Splits the newly entered payable `acpId` by its payment form, in one transaction:
// the payable keeps the first share and the further instalments are inserted beside
// it. Only for a payable just inserted; an edited payable is never split again.
Outcome GenerateInstallments(DbConnection& db, int acpId);

} // namespace finance
