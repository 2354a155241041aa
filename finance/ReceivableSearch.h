#pragma once
// The receivables search: the filters of the receivables window as values, the
// statement they give (every typed value bound, dates as dates, the status
// conditions against the server's CURRENT_DATE) and the reading of the interest
// rate. Pure apart from ReadRiseDay's and ReadUpdateDiscount's one query each;
// nothing here throws but the database calls, which throw DbError.
//
// The interest of an overdue title is the database's exact five-place figure
// (value x rate / 100 / 30 x days, each division truncated at five places), brought
// to cents once, in the statement, by the database's ROUND (half away from zero, as
// the two-decimal column rounds what it stores). The grid, the totals and what a
// settlement stores all read that one column.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

enum class ReceivableStatus {
    Due,     // "À Vencer": open, due today or later
    Overdue, // "Vencido(s)": open, due before today
    Paid,    // "Pagos": payment date set
};

enum class CollectionKind {
    Billet, // "Boleto"
    Others, // "Outros"
};

// A closed date range; one empty end leaves the range out.
struct DateRange {
    QDate start;
    QDate end;
    bool applies() const { return start.isValid() && end.isValid(); }
};

struct ReceivableFilter {
    int companyId = 0;
    int customerId = 0;
    ReceivableStatus status = ReceivableStatus::Due;
    DateRange emission;
    DateRange due;
    DateRange payment;
    qint64 invoiceNumber = 0; // DVS_NUMBER
    int orderId = 0;
    int orderNumber = 0;      // ODS_NUMBER
    int paymentId = 0;
    int operationTypeId = 0;
    int titleNumber = 0;      // ACR_GROUPED (and ACR_ID_LINK for paid titles)
    qint64 couponNumber = 0;  // POS_CCF, POS_ID or POS_NUMBER
    QString bankAccount;      // BAN_ACCOUNT of the chosen account (empty: any)
    CollectionKind collection = CollectionKind::Others;
    bool anticipated = false;
    bool interest = true;     // "Juro(s)"
    Money rate;               // RISEDAY, a monthly percentage
};

struct SqlWithParams {
    QString sql;
    QVariantMap params;
};

// The statement of the search set for the filter.
SqlWithParams BuildReceivableSearch(const ReceivableFilter& filter);

// RISEDAY of the company as the interest rate: comma or point; a missing or empty
// value counts as 1. Refused (field "RISEDAY") when the value is no number or does
// not fit a rate of three decimals below 100.
OutcomeWith<Money> ParseRiseDay(const QString& text);
OutcomeWith<Money> ReadRiseDay(DbConnection& connection, int companyId);

// A cents amount as the search's panels show it, "R$ 1.234,56".
QString FormatPanelAmount(Money value);
