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
#include "sales/OrderMoney.h"

#include <QList>
#include <QString>

class PreSaleCounter;
class PreSalePayment;
class TDmOrderSale;

// The receivables a pre-sale's payment rows give.
struct PreSaleTitles {
    struct Row {
        int paymentId = 0;
        QList<Instalment> parts;
    };
    QList<Row> rows;
    int count() const; // the titles of all rows
};

// What the module's pre-sale's payment rows give towards `total`, when the operation
// moves money: each row's instalments for the part of the total it pays. Rows paid
// now (not stored yet) pay first, the one paid in `changeMethod` last among them, and
// rows stored earlier (a command order's) only what is left. ODS_VLRTROCO becomes
// what comes back out of the drawer: the unused part of rows settled at once and not
// by card (without finance, what the rows pass the total by). The header's card flag
// follows the methods. Refused when a method is gone or a row's part is too small
// for its instalments.
OutcomeWith<PreSaleTitles> PlanPreSaleTitles(TDmOrderSale& dm, Money total, int changeMethod);
// The pre-sale's receivables replaced by `titles`, keys from `firstKey` on.
void WritePreSaleTitles(TDmOrderSale& dm, const PreSaleTitles& titles, int firstKey, int userId);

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

    PreSaleCounter& m_counter;
    bool m_spread = false;
};
