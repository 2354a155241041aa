#pragma once
// The instalments of a document's total: sales orders, the pre-sale and purchase
// invoices split their receivables and payables with it. Pure, on Money: each
// instalment is rounded once, half to even, to centavos, and the last takes what is
// left, so they add up to the total to the cent. Nothing here throws.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

// One instalment.
struct Instalment {
    int number = 0;          // 1..count
    Money value;             // centavos, interest included
    Money cardFee;           // the card's fee on it
    QDate dueDate;
};

struct InstalmentTerms {
    int count = 0;             // PAY_QTDEPARCEL; 0 means one instalment, below 0 none
    int daysBetween = 0;       // PAY_INTBILLET
    Money interestPercent;     // PAY_PERCJROS, added to every instalment
    bool card = false;         // PAY_CREDITDEBIT 'S'
    Money cardFeePercent;      // PAY_TAXCREDITDEBIT
};

// The instalments of `total` from `firstDue` on. They add up exactly to the total
// (with its interest): each is the total's share to centavos and the last takes what
// is left; a share that rounded up would leave the last nothing or less is rounded
// down, unless the total is below a centavo per instalment (see InstalmentsRefusal).
// The card fee is the percentage of each instalment, to centavos.
QList<Instalment> SplitInstalments(Money total, const QDate& firstDue, const InstalmentTerms& terms);

// Leaving a document's first due date: Refused on `field` when it falls before the
// document's own date; a date not given passes, and so does the same day.
Outcome CheckFirstDueDate(const QDate& firstDue, const QDate& documentDate, const QString& field);

// Why `total` cannot be split into the terms' instalments: a positive total (with its
// interest) below one centavo per instalment. Empty when it can.
QString InstalmentsRefusal(Money total, const InstalmentTerms& terms);
