#pragma once
// Two operations on a saved pre-sale: the promotion's raffle coupons (one per full
// amount of the parameter PROMOTION, printed at most once per pre-sale) and the
// closing of a command order with the payment dialog's outcome. A PROMOTION that is
// no amount above zero turns the coupons off with a warning. QtCore only; UI thread
// only; never throws (failures are logged, or the outcomes said below).

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QString>
#include <QStringList>

class PreSaleCounter;
class PreSalePayment;

// Done when the coupons may be printed: a saved pre-sale is loaded (else Nothing),
// none were printed yet (else refused, "Cupom promocional já impresso!") and
// PROMOTION is usable.
Outcome CanPrintPromotionCoupons(PreSaleCounter& counter);

// The text of one coupon: the receipt header, the participant (30 characters) and
// the telephone in the dialog's mask, every line at most 48 columns.
QStringList PromotionCouponLines(PreSaleCounter& counter, const QString& participant, const QString& telephone);

// Prints the coupons the total earns and marks the pre-sale (ODS_PROMOTION 'S'),
// also when it earns none; a printer that fails leaves it unmarked (its failure
// comes back). Done with the number printed.
OutcomeWith<int> PrintPromotionCoupons(PreSaleCounter& counter, const QString& participant, const QString& telephone);

// A loaded pre-sale that is still open ('O') may be closed, after
// CloseCommandQuestion(); Nothing when it may not.
QString CloseCommandQuestion();
Outcome CanCloseCommand(PreSaleCounter& counter, const Confirmations& answers = {});

// The closing dialog returned OK: its discount is spread over the items as the save
// spreads it and each item is posted again; the header takes the discount, the
// closing time and the payment rows, and the receivables are written again for the
// closed total from every payment (PlanPreSaleTitles), in one apply. Done, or what
// stopped it (nothing written).
Outcome CloseCommand(PreSaleCounter& counter, const PreSalePayment& payment);
