#pragma once
// One-question lookups that sales, purchasing, finance and the registrations share:
// a product's stock, the last price a customer paid, the ICMS rate of a fiscal figure,
// a customer's overdue titles and open debt, a product by bar code, a user by login.
// Each is one named query on the connection given, opened and freed within the call;
// every outside value reaches the statement as a bound parameter. None throws or shows
// anything: a failed query has written its day-log line and the lookup answers its
// neutral value (0, or -1 where a rate is asked and -1 means "none").
// UI thread (or the caller's one thread) per connection.

#include "platform/base/Money.h"

#include <QString>

class DbConnection;

// Sum of PRS_QTDE over the product's active PRODUCTXSTOCK rows; 0 when none.
Money GetProductStock(DbConnection& connection, int productId);

// The highest unit price of the product on the customer's latest sales invoice
// (status 'O', 'P' or 'Z') that holds it; 0 when there is none.
Money LastPriceDriveSale(DbConnection& connection, int customerId, int productId);
// The same over the customer's sales orders.
Money LastPriceOrderSale(DbConnection& connection, int customerId, int productId);

// IFG_ALIQUOTA of the figure's first usable rule (status 'A' or none) of that
// finality whose destination is `state` (for the purchase finalities 1 and 15 its
// origin too), of any company; -1 when no rule matches or the query failed.
Money QueryIcmsRate(DbConnection& connection, int figureId, int finality, const QString& state);
// For finality 1, 2 or 15 the rate above with "no rule" as 0; -1 for any other
// finality (no query) and when the lookup failed ("Erro ao validar estado na figura
// fiscal: " in the day log).
Money GetIcmsRate(DbConnection& connection, int figureId, int finality, const QString& state);

// The customer's open receivables ('O', unpaid) due before the server's date.
int CountOverdueTitles(DbConnection& connection, int customerId);

// Kept apart from every sum: the customer named exactly "CONSUMIDOR FINAL" has no
// debt to weigh against a limit.
inline constexpr int kFinalConsumerBalance = 99999;

// The customer's open debt: value - paid + fine + surcharge - discount over the
// unpaid titles that are not cancelled, plus, for each title past due, the RISEDAY
// rate of SYSTEMPARAMETERS (percent per day, 0 when the row is missing) times the
// title's value times the days late. kFinalConsumerBalance for "CONSUMIDOR FINAL".
Money GetCustomerBalance(DbConnection& connection, int customerId);

// PRD_ID of the active product with that bar code; a 12-character code is looked up
// with a leading "0" first (its EAN-13 form), then as given. 0 when none or the code
// is blank.
int GetProductByBarcode(DbConnection& connection, const QString& barcode);

// Users: the reserved user 888888 is left out of the login lookup.
inline constexpr int kReservedUserId = 888888;

// USU_ID of the active user with the trimmed login, user 888888 excluded; 0 when none.
int GetUserIdByLogin(DbConnection& connection, const QString& login);
// USU_TYPEUSER (1 = supervisor) of the active user with that login; 0 when none.
int VerifyLogon(DbConnection& connection, const QString& login);
int GetUserTypeByLogin(DbConnection& connection, const QString& login);
