#pragma once
// The payment of a pre-sale without its window, shared by the pre-sale's payment
// dialog and the closing of a command order: the sale's discount (a fixed amount or
// a percentage) with its check against each product's largest discount, and one or
// more payments whose rows it writes into the module's cdsOrderSalexPayment until
// they cover the total after the discount. A payment of 0 or less is refused, and
// only a method settled at once and not by card gives change. Borrows the module;
// QtCore only; UI thread only. Refusals are outcomes naming the field concerned
// ("Received", "Discount" or kPaymentsField); failures of a step are logged and
// leave the dialog open.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

class TDmOrderSale;

// The payment rows the dialog lists.
inline const QString kPaymentsField = QStringLiteral("payments");

class PreSalePayment final
{
public:
    explicit PreSalePayment(TDmOrderSale& module);

    // Set by the caller before Show().
    Money SaleTotal;        // the total before the discount
    Money DiscountPercent;  // the discount the dialog starts with
    Money FixedDiscount;    // the amount "Fixo" switches to
    QString CustomerName;   // PEO_NAME of the pre-sale

    // What the dialog shows and the clerk types.
    bool PercentDiscount = true; // "Percentual" (else "Fixo")
    bool DiscountLocked = false; // items on offer: "Fixo" and no discount
    Money Discount;              // reVlrDscto
    Money Total;                 // reTotal
    Money Received;              // reVlrRecebido
    QString PaymentCode;         // edtCodPayment
    bool BalanceShown = false;   // "Saldo Devedor"
    Money Balance;
    // The method the change is given in, once the payments passed the total.
    int ChangePaymentId = 0;

    // On show: the methods reopened, total and received at SaleTotal, the discount
    // (refused as Recompute refuses it).
    Outcome Show();
    // Leaving the discount: refused (the total kept) when it is not below the total.
    Outcome Recompute();
    // Ctrl+F / Ctrl+P, the discount recomputed.
    Outcome SetPercentDiscount(bool percent);
    // Entering the discount clears the received value.
    void DiscountEntered() { Received = Money(); }
    // The discount amount the entered discount stands for.
    Money DiscountAmount() const;
    // What is still owed: the sale's total less the payment rows.
    Money RemainingValue() const;
    // The code typed (or Enter in the grid): moves the method list to it; false when
    // no method has that code.
    bool LocatePayment(const QString& code);

    // "Gravar": records the received value in the chosen method. Done with true when
    // every payment is in (the dialog closes with OK), with false on kPaymentsField
    // while a balance is left; refused otherwise; Nothing when a failure was logged.
    OutcomeWith<bool> Post();
    // Esc: every payment row of the pre-sale is deleted.
    void DeletePayments();

private:
    bool givesChange(int paymentId);

    TDmOrderSale& m_dm;
    QDate m_today; // the server's, read at the first payment row
};
