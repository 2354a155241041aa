#pragma once
// The back office's cash day: the titles received on a date (their payment form
// resolved from the invoice, order or counter payment line when the title has none),
// its supplies and withdrawals, its closing and the reopening of a period.
//
// A title of the day is closed when a 'Z' cash-closing row stands for it. The day is
// closed once it has closing rows and no title of it, of any user, remains unclosed.
// The closing covers the titles of one user (or of all) in one transaction: statuses,
// closing rows and the sales behind them are all stored, or nothing is.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

class DbConnection;

namespace finance {

struct CashDayRow {
    int acrId = 0;
    int userId = 0;
    int payId = 0;
    QString payDescription;
    QString customer;
    QString instalment;
    QString orderTime;      // ODS_TIMEPRINT of the order behind it
    QDate due;
    bool card = false;      // PAY_CREDITDEBIT 'S': listed and closed, status kept
    bool closed = false;    // a 'Z' closing row stands for it
    Money value;            // the received value (the full value for cards)
    QVariant orderId, invoiceId, saleId, terminalId;
};

// An earlier day with money received and not closed, and its total.
struct OpenCashDay {
    QDate day;
    Money total;
};

struct CashDayFilter {
    int userId = 0;         // 0: every user
    int payId = 0;          // 0: every payment form
};

struct CashTotals {
    Money received, supply, withdrawal;   // withdrawal is negative
    Money balance() const { return received + supply + withdrawal; }
};

// A reopening period: both dates, the start not after the end.
Outcome CheckReopenPeriod(const QDate& from, const QDate& to);

class CashDay
{
public:
    // `userId` is the logged-on user, who signs the rows written.
    CashDay(DbConnection& db, int userId);

    QList<CashDayRow> LoadDay(const QDate& day, const CashDayFilter& filter = {});
    CashTotals Totals(const QDate& day, const CashDayFilter& filter = {});
    // The day's supplies and withdrawals alone (received stays 0).
    CashTotals Movements(const QDate& day);
    bool IsClosed(const QDate& day);

    // Closes the unclosed titles of `forUser` (0: all) received on `day`.
    Outcome Close(const QDate& day, int forUser);
    // 'C' supply or 'D' withdrawal; `value` is the typed positive amount.
    Outcome PostCashMovement(const QDate& day, char kind, const QString& reason, Money value);
    Outcome Reopen(const QDate& from, const QDate& to);

    // The days before `day` with titles received and no closing row, newest first
    // (a card title counts on the day it was entered, at its full value).
    QList<OpenCashDay> EarlierOpenDays(const QDate& day);
    // Closes each day through the database's own closing procedure, each in its own
    // transaction; a failure stops the run and the days done stay closed.
    Outcome CloseEarlierDays(const QList<QDate>& days);

private:
    DbConnection& m_db;
    int m_userId;
};

} // namespace finance
