#pragma once
// The sale screen's rules without its window: the sale record opened and taken up
// again after every item, the product found by code, bar code or scale label, the
// item's limits, its save with the totals, taxes, keys and counters, its place on
// the fiscal printer and on the on-screen receipt, the customer and the buyer's
// document, the cancellation of an item (flag, reversal row and totals in one
// apply), the total discount, the NCM check, and the payment road: the received
// value, each payment recorded with the credit limit and the TEF adjustments, the
// completed sale's lines, the fiscal-printer coupon closed with its grouped
// payments, vouchers and signature slip, and the financial posting.
//
//     CounterSale sale(ecf, tef);
//     sale.StartSaleRecord(operatorId);          // appends the sale and its item row
//     sale.InsertMaster();
//     if (sale.FindSaleProduct(code, true).found) sale.AddSaleItem(true, 0, customer);
//
// The screen's state the other steps share (NewSalePending, CurrentSaleId, the
// coupon's counters) lives here under the names the screen gives it. What the user
// must see comes back as outcomes and texts; what must be asked on the way (the
// supervisor, the emission) through the hooks of each call. Borrows the data module
// and the TEF gateways, which must outlive it. QtCore; UI thread. Dataset and
// statement failures are caught where each step says and logged in its words.

#include "pos/SaleEmission.h"
#include "pos/SaleReceipt.h"

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ClientDataSet;
class CounterTef;
class DataField;
class DbStatement;
class TDmBasicEcf;

// What a code keyed into the code field found.
struct SaleProductEntry {
    bool found = false;
    // The code field's text afterwards: a scale label becomes its product's bar code.
    QString code;
    // The label's total, when a scale label named a weighed product and prints one.
    std::optional<Money> labelTotal;
    bool weighed = false;
};

// What an item's addition showed, for the screen to show it too.
struct AddedSaleItem {
    // First item of the sale: the on-screen receipt was emptied and these lines begin it.
    bool firstItem = false;
    QStringList receiptLines; // the header (first item) and the item's line
    // The customer box after the first item: "CONSUMIDOR FINAL" when it was empty and
    // the sale has no document.
    QString customerShown;
    QString buyerDocument;
    // The coupon could not be opened: the screen is reset (ResetSaleScreen).
    bool resetScreen = false;
};

// The subtotal and the value to receive the payment step starts from.
struct ReceivedValueStart {
    Money subtotal; // POS_VALUETOTGERAL - POS_VALUEDISCOUNT
    Money received; // what is still to pay
};

// What the received value leaves: the change, or the balance still due.
struct ReceivedValueSplit {
    Money change;
    Money balanceDue;
};

// One payment method as the payment dialog offers it (a row of cdsPayment).
struct SalePaymentMethod {
    int id = 0;                // PAY_ID
    QString ecfIndex;          // PAY_ECF, as stored
    QString description;       // PAY_DESCRIPTION (with its instalments)
    QString linked;            // PAY_VINCULADO
    int tef = 0;               // PAY_TEF
    bool checksLimit = false;  // PAY_CHECKLIMIT 'S'
    QString instalments;       // PAY_QTDEPARCEL
};

// What the payment step asks of the screen on the way.
struct SalePaymentHooks {
    // A credit excess: the warning shown, the supervisor's password asked; true when
    // it was an active supervisor's.
    std::function<bool(const QString& warning)> supervisorConsents;
    // The emission of a completed sale of a SAT or NFC-e terminal (kind, POS_ID, the
    // TEF vouchers printed): how it ended. Unset: the sale stops at the completed sale.
    std::function<EmissionEnd(QChar kind, const QString& posId, int vouchers)> transmit;
    // The wait window's text.
    std::function<void(const QString& text)> waitMessage;
};

// What recording one payment did.
struct RecordedPayment {
    bool completed = false;    // the payments cover the sale: it is 'C'
    bool cancelledSale = false; // the recording failed: the sale is 'D', the screen closes
    QStringList receiptLines;  // appended to the on-screen receipt
    QStringList notices;       // shown as they came (a payment group the printer refused...)
    // A completed sale of a terminal that emits no fiscal document: the on-screen
    // receipt goes to the receipt printer (PrintTicketMemo).
    bool printTicket = false;
    Money balanceDue;          // a partial payment: what is still to pay
    // The completed sale is posted to receivables and stock (PostSaleFinance): not
    // when its document was refused and the sale cancelled.
    bool postFinance = true;
};

class CounterSale final
{
public:
    CounterSale(TDmBasicEcf& ecf, CounterTef& tef);
    ~CounterSale();
    CounterSale(const CounterSale&) = delete;
    CounterSale& operator=(const CounterSale&) = delete;

    TDmBasicEcf& Ecf() const { return m_ecf; }

    // --- the screen's state ---
    // True when the next entry into the code field opens (or takes up again) the sale
    // record and appends a new item row.
    bool NewSalePending = true;
    // POS_ID of the sale to take up again; 0 appends a new sale.
    int CurrentSaleId = 0;
    // The coupon's counters (fiscal printer), or the sale's POS_ID as text.
    QString CouponCcf, CouponCoo;
    int OperatorId = 0; // the operator StartSaleRecord last opened a sale for
    QString OperatorLogin;
    // The customer's available credit (PEO_LIMITCREDIT less the open debt), once the
    // sale has a customer chosen on the screen.
    std::optional<Money> AvailableLimit;

    bool SaleEditing() const;
    bool ItemEditing() const;
    bool HasItems() const;
    bool HasPayments() const;
    // The terminal's columns the screen decides by.
    QChar Kind() const;
    int Model() const;             // PST_MODEL
    bool PriceLocked() const;      // PST_LOCKVALUEUNIT 'S'
    bool FiscalPrinterItems() const; // 'E' with a fiscal printer's model: items go to it

    // --- the sale record ---
    // Opens the sale of CurrentSaleId (taken up again from what the screen applied
    // when it holds it) or appends a new one; reopens a closed cash day. Failed with
    // the error text.
    Outcome StartSaleRecord(int operatorId);
    // Appends the item row with its zero values; false after logging the failure.
    bool InsertMaster();
    // POS_VALUETOTGERAL - POS_VALUEDISCOUNT of the sale row; 0 without one.
    Money SubTotal() const;

    // --- items ---
    // The code (trimmed) looked up among the active products with their fiscal rule:
    // by bar code (its EAN-13 form, or a scale label of the terminal's layout), or by
    // product code (a code that is no number finds nothing). Found: the item row holds
    // the product with quantity 1 and its price (the promotion while it lasts). Not
    // found: the product's columns of the row are emptied.
    SaleProductEntry FindSaleProduct(const QString& typed, bool byBarcode);
    // The product columns of the item row emptied (the search was cancelled).
    void ClearItemProduct();
    void SetItemQuantity(Money quantity);
    void SetItemPrice(Money price);
    Money ItemQuantity() const;
    Money ItemPrice() const;
    bool ItemWeighed() const;
    // Refused with the warning when the quantity or the price is out of its limits.
    static Outcome CheckQuantity(Money quantity, bool weighed);
    static Outcome CheckPrice(Money price);
    // Saves the item row with the sale: its number, total, tax base and value and
    // approximate tax, the sale's totals, keys and counters, in one apply. False after
    // logging "Erro ao Salvar Venda: ..." (the changes stay unapplied).
    bool SaveSaleItem(const QString& ccf, const QString& coo);
    // The item keyed saved, registered on the fiscal printer (the coupon opened with
    // the first item) and laid on the receipt. Failed while the printer is blocked;
    // Failed "Erro ao Gravar Venda" when the save failed (the item waits as it was);
    // Failed "Erro ao Vender Item[ ...] ..." when the printer refused it (the item is
    // taken out of the sale again).
    OutcomeWith<AddedSaleItem> AddSaleItem(const QString& customerShown);
    // The current item row as the receipt lays it.
    ReceiptItem CurrentReceiptItem() const;

    // --- customer and buyer's document ---
    // The customer chosen (F2) on the sale: its name, document and available credit,
    // the buyer-document row; the customer's name for the screen.
    OutcomeWith<QString> SetSaleCustomer(int customerId, int saleKind);
    // The buyer's document typed (F10): the buyer-document row with the document and
    // name, the sale's company.
    Outcome SetBuyerDocument(const QString& digits, const QString& name);
    // The buyer-document row's document and the customer's, for the receipt.
    QString BuyerDocumentText() const;

    // --- commands on a keyed sale ---
    // F7 after the supervisor: the stored total made the sum of the items when they
    // differ, the sale row in edit; the subtotal.
    OutcomeWith<Money> OpenDiscount();
    // Refused "Valor do Desconto não deve ser maior que o SubTotal" above it.
    Outcome CheckDiscount(Money subtotalShown) const;
    // F3: the sale is taken up again from the database at the next item.
    void ContinueSelling();
    // The cancellable items (cdsItemSaleCancel) of the sale reopened; false when none.
    bool OpenCancellableItems();
    // F6's OK: the item flagged, its reversal row (same number, negative price) and
    // the totals, on the fiscal printer and in one apply; the reversal's receipt line.
    OutcomeWith<QString> CancelItem(int itemNumber);
    // Every item not cancelled has an NCM, and one the NCM table holds when the
    // terminal validates them; Refused with the item's text otherwise.
    Outcome CheckItemsNcm();
    // A TEF payment method is active for the terminal.
    bool HasTefPayment();

    // --- the payment road ---
    // F8: the sale's total made the sum of its items, the value still to receive.
    OutcomeWith<ReceivedValueStart> PrepareReceivedValue();
    // The payments stored so far (PSP_VALUEBUY).
    Money ReturnValueBuy();
    // The change or the balance left by `received` against the subtotal shown.
    ReceivedValueSplit SplitReceivedValue(Money received, Money paid, Money subtotalShown);
    // The checks before the payment dialog (NCM; with the first payment the total,
    // subtotal and received value and the question "Deseja Finalizar Venda ?").
    Outcome CheckFinish(Money received, Money paid, const Confirmations& answers = {});
    // The payment dialog's rules for the method chosen: Refused with the warning (no
    // value, a second linked payment, TEF with change); otherwise what follows.
    enum class MethodStep { Close, RunTef, Cancel };
    OutcomeWith<MethodStep> CheckMethod(const SalePaymentMethod& method, Money received, Money change);
    // The card transaction (PAY_TEF 1 or 2) or cheque query (3) of the amount: true
    // when approved. Failed with the device's message when the gateway failed.
    OutcomeWith<bool> RunTefTransaction(const SalePaymentMethod& method, Money value);
    // After the dialog: refused when linked payments would leave more than the balance.
    Outcome CheckLinkedBalance(Money received, Money subtotal);
    // One payment recorded; the sale completed, its coupon closed or its document
    // emitted when the payments cover it.
    // `customerShown`: the screen shows a customer, whose credit a checked method weighs.
    OutcomeWith<RecordedPayment> RecordSalePayments(const SalePaymentMethod& method, Money received, Money paid,
                                                    bool customerShown, const SalePaymentHooks& hooks);
    // The active gateway's approved transactions of a completed sale printed on the
    // receipt printer and confirmed (what the emission does after its document);
    // Nothing when none is pending.
    Outcome SettleTefVouchers();
    // The approved card transactions of a sale whose document was refused are not
    // confirmed (the customer is not charged for a cancelled sale).
    void DropTefTransactions();
    // The stored sale failed ('D'), its unapplied changes dropped; a failure is only
    // logged.
    void FailSale();
    // SP_UPDATEFINANCPOINTSALE for the completed sale; a failure is only logged.
    void PostSaleFinance();
    // The on-screen receipt on the receipt printer, bold, the lines after the fifth
    // condensed, and the cut: only on a terminal of PST_MODEL 1 without a SAT. Never
    // Done: Nothing once printed (or not to be printed), Failed with the printer's box.
    Outcome PrintTicketMemo(const QStringList& lines);
    // The sale dataset closed, the state back to a new sale.
    void ResetSale();

private:
    DataField* item(const char* literal) const;
    DataField* sale(const char* literal) const;
    Money money(const char* literal) const;
    // The item row saved with the sale; `itemNumber` 0 draws the next number, a
    // reversal row keeps the cancelled item's. Throws what the steps meet; false when
    // the apply was refused (logged).
    bool saveRows(int itemNumber, const QString& ccf, const QString& coo);
    void cancelPendingItem();
    int nextItemKey();
    std::optional<Money> approximateTaxRate(const QString& ncm);
    Money queryMoney(const QString& sql) const;
    Outcome closeFiscalCoupon(RecordedPayment& result, const SalePaymentHooks& hooks, bool tefMethod);
    void printTermSaleSlip(RecordedPayment& result);
    // Fails the sale ('D'); an approved TEF transaction gets its non-confirmation.
    Outcome failRecording(const QString& message, bool tef, RecordedPayment& result);
    ReceiptShop shop() const;

    TDmBasicEcf& m_ecf;
    CounterTef& m_tef;
    mutable QHash<const char*, DataField*> m_itemFields;
    mutable QHash<const char*, DataField*> m_saleFields;
    QHash<QString, std::optional<Money>> m_ncmRates; // per sale
    QString m_productEcf; // PRODUTOECF of the terminal's company, read once
    bool m_productEcfRead = false;
    int m_nextItemKey = 0;
    int m_lastItemKey = -1;
};
