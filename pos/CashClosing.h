#pragma once
// One operator's cash day at the counter: the day's takings per payment method, the
// withdrawals ("Sangria") and supplies ("Reforço") booked, the balance, the booking
// of new ones and the closing, which sets the day's cash row 'Z' and the operator's
// completed sales of that date 'Z' in one transaction. The tickets are pure
// builders (48 columns): the movement ticket of a withdrawal or supply and the
// closing ticket; the window prints them.
//
//     CashClosing day(ecf);
//     day.Refresh(QDate::currentDate(), "CAIXA");
//     Outcome r = day.BookWithdrawal(Money::fromInt(50));   // refused above the balance
//     if (r.ok()) print(CashMovementTicket(day.TicketData(), CashMovement::Withdrawal, amount, now));
//
// The takings subtract a sale's change once, from the payment row its receivables
// take it from (a single-instalment row, not a card before a card, one that covers
// it before one that does not, then the first), so they match what finance posts.
// QtCore; UI thread. Never throws: failures come back as outcomes, with their
// day-log line.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDmBasicEcf;

struct CashTaking {
    int paymentId = 0;
    QString description; // with " nX" instalments
    Money value;
    QDate date;
    QString login;
};

// What the tickets print besides the amounts.
struct CashTicketData {
    QString fantasy, address, number, neighbour, cep, telephone, city, state;
    int terminal = 0;
    QString login;
    QDate date;
    bool fiscalPrinterTerminal = false;
    QList<CashTaking> takings;
    Money takingsAtClose;  // PCC_VALUECLOSE
    Money withdrawals;     // PCC_VALUESANGRIA
    Money supplies;        // PCC_VALUEREFORCO
};

enum class CashMovement { Withdrawal, Supply };

class CashClosing final
{
public:
    explicit CashClosing(TDmBasicEcf& ecf);

    // Reads the takings and the cash rows of the login's operator on `date` (the
    // operator found by a bound login). Nothing for an invalid date.
    Outcome Refresh(const QDate& date, const QString& login);

    const QList<CashTaking>& Takings() const { return m_takings; }
    Money TakingsTotal() const { return m_takingsTotal; }
    Money Withdrawals() const { return m_withdrawals; }
    Money Supplies() const { return m_supplies; }
    Money Balance() const { return m_takingsTotal - m_withdrawals + m_supplies; }
    // The current cash row's PCC_STATUS; null when the day has no row.
    QChar Status() const { return m_status; }
    bool Closed() const;
    int OperatorId() const { return m_operatorId; }
    QDate Date() const { return m_date; }

    // Refused "Sangria maior que o saldo do caixa!" above the balance; refused on a
    // closed day. Done once the cash rows are written.
    Outcome BookWithdrawal(Money amount);
    Outcome BookSupply(Money amount);
    // Nothing when the day has no takings. Otherwise the cash rows 'Z' and the
    // operator's completed sales of the date 'Z', in one transaction; on a closed day
    // the same values are written again (the reprint).
    Outcome Close();

    // The tickets' values as the day stands now.
    CashTicketData TicketData() const;

private:
    Outcome writeRows(QChar status, Money takings, Money withdrawals, Money supplies, bool closeSales);

    TDmBasicEcf& m_ecf;
    QDate m_date;
    QString m_login;
    int m_operatorId = 0;
    QList<CashTaking> m_takings;
    Money m_takingsTotal, m_withdrawals, m_supplies, m_valueClose;
    QChar m_status;
};

// The takings statement of an operator and date (cdsClosingCash's command text).
QString CashTakingsSql();

// The company block: 48 dashes, five lines (a label right-aligned in 10 columns and
// its value), 48 dashes and a blank line; every line but the last cut at 48.
QStringList CashTicketHeader(const CashTicketData& data);
QStringList CashTicketFooter(const CashTicketData& data, const QDateTime& now);
// "SANGRIA R$ 50,00" or "REFORCO R$ 50,00" between the header and the footer.
QStringList CashMovementTicket(const CashTicketData& data, CashMovement kind, Money amount, const QDateTime& now);
// The closing ticket: the header on terminals without a fiscal printer, one line per
// payment method, the withdrawals, supplies and total, the terminal, operator and time.
QStringList ClosingTicket(const CashTicketData& data, const QDateTime& now);
