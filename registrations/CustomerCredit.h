#pragma once
// A customer's merchandise credit: the balance of the statement (ORDEREXTRACT
// movements, credits positive and uses negative) and the manual credit received
// from the customer, which is one ORDEREXTRACT row and one cash row (CLOSINGCASH,
// type 'O', same value and date) written in one transaction: both or neither. No
// credit is added or corrected on a day whose cash is closed; a credit that other
// documents made (a sale, an order) has no cash row of its own and is not corrected
// here. The point-of-sale catch-up that posts the counter's credit movements runs
// before a statement is shown, through the hook the finance subsystem installs.
// Functions on the caller's connection; UI thread only; every value bound.

#include "registrations/RegistrationModule.h"

#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <functional>

class ClientDataSet;
class DbConnection;

// The credit dialog's values.
struct ManualCredit {
    int creditId = 0;    // ODX_ID of the credit being corrected; 0 or 999999 for a new one
    int customerId = 0;
    QDate date;
    QString paymentCode; // as typed
    Money value;
    int userId = 0;      // the logged-on user, on the cash row
};

// The placeholder key of a new credit and of its cash row until they are saved.
inline constexpr int kNewCreditKey = 999999;

// True when the cash day of that date is closed.
using CashDayClosed = std::function<bool(const QDate& date)>;
// The connection module's answer (TDmConexao::CashHasMovement).
bool CashDayIsClosed(const QDate& date);

// The refusal of a closed cash day, "Caixa do dia [ dd/mm/yyyy ] já fechado!".
QString ClosedCashDayMessage(const QDate& date);

// Checks and writes the credit with its cash row in one transaction. Refused (with
// the field whose control takes the focus: SYS_DATE, PAY_ID or ODX_VALUETOTGERAL)
// for a closed day, no or an unknown payment, a value not above 0 or a corrected
// credit that has no cash row; Failed when the database refused, after which nothing
// was written. Done fills creditId with the credit's key.
RegistrationResult SaveManualCredit(DbConnection& connection, ManualCredit& credit, const CashDayClosed& cashClosed);

// The credit has a cash row of its own (it was entered as a manual credit).
bool CreditHasCashRow(DbConnection& connection, int creditId);

// "Saldo": the sum of the statement's "Valor" over all its rows.
Money CreditStatementBalance(ClientDataSet& statement);

// The catch-up of point-of-sale sales into receivables and credit movements
// (connection, company key) -> success; none is installed until finance provides it.
using PointSaleCatchUp = std::function<bool(DbConnection& connection, int companyId)>;
void SetPointSaleCatchUp(PointSaleCatchUp catchUp);
// Runs the installed catch-up before a statement opens; a failure leaves the day-log
// line "Erro ao sincronizar Financeiro PointSale com Zafiranta..." and nothing else.
void SyncPointSaleCredit(DbConnection& connection, int companyId);
