#pragma once
// Cash entries typed by hand ("Lançamento de Caixa"): a sale, a withdrawal or a
// supply with its payment form, value, company and user, kept in LANCEBOX alone.
// Entries are numbered from the sequence "LCB_ID"; an entry dated in a closed cash
// day is refused.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

class DbConnection;

namespace finance {

enum class CashEntryType { Sale = 0, Withdrawal = 1, Supply = 2 };

QString CashEntryTypeName(int type);

struct CashEntry {
    int id = 0;               // 0: a new entry
    QDate date;               // empty: the server's today
    int companyId = 0;
    int userId = 0;
    int paymentId = 0;
    int type = 0;
    Money value;
    QString status;
    QString company, login, payment;   // read back from the joins
};

struct CashEntrySum {
    int type = 0;
    QString payment;
    Money total;
};

// Stores the entry (a new one gets its number and date written back into `entry`).
Outcome SaveCashEntry(DbConnection& db, CashEntry& entry);
// Removes an entry; refused when its cash day is closed.
Outcome DeleteCashEntry(DbConnection& db, int id);
// The entries of a date, of one user (0: all), in number order.
QList<CashEntry> ListCashEntries(DbConnection& db, const QDate& date, int userId);
// Their totals per type and payment form.
QList<CashEntrySum> SummarizeCashEntries(const QList<CashEntry>& entries);

} // namespace finance
