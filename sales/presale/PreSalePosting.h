#pragma once
// F8 of the pre-sale screen: the keyed pre-sale turned into stored rows. Prepare()
// checks what was keyed, applies an exchange voucher's credit or the promotion
// prices and says whether the payment dialog is needed and for how much; Complete()
// takes the dialog's outcome, spreads its discount over the items (ABNT NBR 5891,
// the last item taking the difference), and writes the header, items, payment
// rows, receivables (the change taken once) and stock debits in one apply, inside
// which the voucher is checked again and the cash day is asked afresh. Both answer
// an Outcome: a refusal carries its text and field and leaves the pre-sale as keyed
// (the spread undone; its payment rows are dropped by the next Prepare, which takes
// the payment afresh); nothing is stored by halves. Borrows the counter; QtCore only; UI thread only;
// never throws: what fails unforeseen is a failure with its day-log line.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QString>

class PreSaleCounter;
class PreSalePayment;

// What Prepare found: whether the payment dialog is shown, and for how much.
struct PreSaleCheckout {
    bool needsPayment = false;   // the dialog is shown; else straight to Complete()
    Money saleTotal;             // its SaleTotal
    bool discountLocked = false; // items on offer: no discount in the dialog
};

class PreSalePosting final
{
public:
    explicit PreSalePosting(PreSaleCounter& counter);

    // Done: go on, to the dialog or to Complete(). Nothing when no pre-sale is keyed.
    // `pendingQuantity`: a product code is typed and the quantity may be typed too,
    // so the item is posted first.
    OutcomeWith<PreSaleCheckout> Prepare(bool pendingQuantity = false);

    // The dialog was cancelled: its rows go, and item entry opens again (the
    // outcome of that).
    Outcome PaymentCancelled();

    // With the dialog's outcome (null when none was needed). Done with the stored
    // pre-sale's key.
    OutcomeWith<int> Complete(const PreSalePayment* payment);

private:
    struct Keyed;
    Keyed keep() const;
    void restore(const Keyed& keyed);
    OutcomeWith<int> save(const PreSalePayment* payment);
    void undoPromotionPrices();
    void applyPromotionPrices();
    void spreadDiscount(Money discount, Money percent);
    Money paymentsValue();

    PreSaleCounter& m_counter;
    bool m_spread = false;
};
