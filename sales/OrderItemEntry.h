#pragma once
// The rules of one order item as the item dialog keys it: the product looked up for
// the order's fiscal figure and operation with its table price, the bar code and
// scale-label lookups, and the item's save with its checks. Works on the current
// record of the module's cdsItemOrderSale and reads the order header; the dialog
// calls it for what the clerk types and the order's save calls SaveItem for every
// item of a discount spread, without a window. Refusals are warning boxes and an
// answer naming the control to focus; a failed key draw throws TivraError and
// leaves the item unsaved. QtCore only; UI thread only.

#include "platform/base/Money.h"

#include <QString>

class TDmOrderSale;

class OrderItemEntry final
{
public:
    explicit OrderItemEntry(TDmOrderSale& module);

    // The outcome of a step: ok, or the control a refusal sends the focus to.
    struct Answer {
        bool ok = true;
        QString focus;
        static Answer refused(const QString& control) { return {false, control}; }
    };

    // Reads the product for the order's company, states and operation; copies its
    // columns and the table price into the item. False when the product is not set up
    // for the fiscal figure or the operation (or the operation is missing, with its
    // message); failures are logged as "Produto[<code>]...".
    bool LoadItemProduct();

    // The clerk confirmed a product code: the unit price follows the table price again.
    // Refused with "Produto não configurado para essa Figura Fiscal".
    Answer ProductEntered();
    // Enter in the bar code: the product of that bar code, then ProductEntered.
    Answer BarcodeEntered();
    // Leaving the bar code: a plain bar code, or a scale label read by the company's
    // layout (`layout`, CBL_PREFIXBAL) whose product code finds a weighed product.
    Answer BarcodeLeft(const QString& text, const QString& layout);

    // The reference search gives a product's bar code: the supplier's reference of
    // that product (its first active link; empty when none) and, on Enter, the product
    // itself through ProductEntered. An unknown code changes nothing.
    QString SupplierReferenceOf(const QString& barcode);
    Answer ReferenceEntered(const QString& barcode);

    // Saves the item as "Gravar" does. `checkStock` false is the order save's pass,
    // which must not ask about stock for every item.
    Answer SaveItem(bool checkStock = true);

    // The item's quantity when the dialog was shown (the stock it already holds).
    Money ShownItemQuantity;
    // The unit price stays as it is on the next LoadItemProduct.
    bool KeepUnitPrice = false;
    // "Prática último preço" is ticked.
    bool PracticeLastPrice = false;

private:
    TDmOrderSale& m_dm;
};
