#pragma once
// "Gravar" of a sales order: spreads an order discount over the items, checks the
// header, stock, the cash day, merchandise credit and the credit limit, computes the
// totals, rebuilds the receivables and stock debits from the items, and writes the
// whole order tree, the customer's credit row included, in one apply (one
// transaction). It answers an Outcome: a refusal carries the system's text and the
// field whose control takes the focus (a column of the order, kDiscountField or
// kItemsField) and leaves the order in edit with nothing written; an apply the
// database refuses is the failure "Erro ao grava registro". Two questions may come
// first (the customer's overdue titles, an exchange voucher above the sale), answered
// by calling again. Every key is drawn before the apply and a failed draw aborts the
// save. QtCore only; UI thread only; works on a TDmOrderSale whose order is in edit
// or insert. Never throws: what fails unforeseen is a failure with its day-log line.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "sales/OrderMoney.h"

#include <QHash>
#include <QString>

#include <optional>

class TDmOrderSale;

// What the order form holds besides the record. "Alterar" remembers the order's
// operation and total; "Novo" forgets them, so that another order's total never
// widens the credit of a new one.
struct OrderFormState {
    int userId = 0;              // the logged-on user, for the receivables
    int editTypeOperationId = 0; // TPT_ID of the order when "Alterar" was pressed; 0 after "Novo"
    Money previousTotal;         // ODS_VALUETOTGERAL when "Alterar" was pressed (finance orders)

    void beginNew()
    {
        editTypeOperationId = 0;
        previousTotal = Money();
    }
    // From the loaded order (module's cdsOrderSale).
    void beginEdit(const TDmOrderSale& module);
};

struct PostingInput {
    Money discountValue;   // reVlrDscto
    bool discountFixed = false; // rgTypeDescto "Fixo"
    QString observation;   // the page " Observações "
};

// The fields of a refusal that are no column of the order: the typed discount and
// the item list.
inline const QString kDiscountField = QStringLiteral("discountValue");
inline const QString kItemsField = QStringLiteral("items");

// What a saved order tells the form.
struct PostedOrder {
    bool generatesFinance = false;
};

class OrderPosting final
{
public:
    explicit OrderPosting(TDmOrderSale& module);

    // Asked when an exchange voucher is worth more than the products.
    static QString ExchangeAboveSaleQuestion();

    OutcomeWith<PostedOrder> Post(const PostingInput& input, const OrderFormState& state,
                                  const Confirmations& answers = {});

private:
    Outcome spreadDiscount(const PostingInput& input);
    Outcome checkHeader(QString& observation, const Confirmations& answers);
    Outcome checkStock();
    Outcome checkCredit(const OrderFormState& state, bool& consumesCredit);
    // The sale's value above its products when an exchange voucher is worth more.
    Money exchangeExtra() const;
    // The credit limit and the payment's instalments, with the total computed: the
    // terms the receivables are written with (none without finance).
    Outcome checkFinance(const OrderFormState& state);
    void writeReceivables(const OrderFormState& state);
    void writeStock();
    void writeCreditRow(bool consumesCredit);
    // Draws every key the save needs in one draw (see keysNeeded).
    void drawKeys(const OrderFormState& state, bool consumesCredit);
    int takeKey(const QString& name);

    TDmOrderSale& m_dm;
    QHash<QString, int> m_keys; // the next key of each name drawn for this save
    std::optional<InstalmentTerms> m_terms; // of the order's payment, with its count
};
