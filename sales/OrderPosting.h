#pragma once
// "Gravar" of a sales order: spreads an order discount over the items, checks the
// header, stock, the cash day, merchandise credit and the credit limit, computes the
// totals, rebuilds the receivables and stock debits from the items, and writes the
// whole order tree, the customer's credit row included, in one apply (one
// transaction). A refusal is a warning box with the system's text and leaves the
// order in edit with nothing written; an apply the database refuses shows "Erro ao
// grava registro". Every key is drawn before the apply and a failed draw aborts the
// save. QtCore only; UI thread only; works on a TDmOrderSale whose order is in edit
// or insert. Never throws: failures end as boxes or day-log lines as the save says.

#include "platform/base/Money.h"

#include <QHash>
#include <QString>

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

struct PostingResult {
    bool saved = false;
    QString focus;             // the control a refusal sends the focus to
    bool generatesFinance = false;
};

class OrderPosting final
{
public:
    explicit OrderPosting(TDmOrderSale& module);

    PostingResult Post(const PostingInput& input, const OrderFormState& state);

private:
    struct Refusal {
        QString message;
        QString focus;
    };
    class Refused;

    void spreadDiscount(const PostingInput& input);
    void checkHeader(QString& observation);
    void checkStock();
    void checkCredit(const OrderFormState& state, bool& consumesCredit);
    Money exchangeExtra();
    void writeReceivables(const OrderFormState& state);
    void writeStock();
    void writeCreditRow(bool consumesCredit);
    // Draws every key the save needs in one draw (see keysNeeded).
    void drawKeys(const OrderFormState& state, bool consumesCredit);
    int takeKey(const QString& name);

    TDmOrderSale& m_dm;
    QHash<QString, int> m_keys; // the next key of each name drawn for this save
};
