#pragma once
// The cash-day window's data module: the day list (CdsSeachCredit), the day's
// supply and withdrawal sums (cdsCashRefSangria) and the earlier days left open
// (cdsCashAfterMon, with the marks of the window), filled from the cash day
// (CashDay.h) and read by the window's grids. Made by the window on the shop
// connection; the logged-on user signs what it writes. UI thread.

#include "finance/CashDay.h"

#include <QDate>
#include <QObject>

class ClientDataSet;

class TDmCash final : public QObject
{
    Q_OBJECT

public:
    TDmCash(DbConnection& db, int userId, QObject* parent = nullptr);
    ~TDmCash() override;

    ClientDataSet* CdsSeachCredit;
    ClientDataSet* cdsCashRefSangria;
    ClientDataSet* cdsCashAfterMon;

    finance::CashDay& cash() { return m_cash; }
    DbConnection& connection() { return m_db; }

    // Fills the day list for `day`, in title order, and answers its received total.
    Money LoadDay(const QDate& day, const finance::CashDayFilter& filter);
    // Fills the supply ('C') and withdrawal ('D') sums of the day.
    void LoadSupplyWithdrawal(const QDate& day, Money& supply, Money& withdrawal);
    // Fills the days before `day` with titles received and not closed, unmarked;
    // true when there is one.
    bool HasEarlierOpenDays(const QDate& day);
    // The days of cdsCashAfterMon marked "X", in list order.
    QList<QDate> MarkedEarlierDays() const;

private:
    DbConnection& m_db;
    finance::CashDay m_cash;
};
