#pragma once
// The rules of one order item as the item dialog keys it: the product looked up for
// the order's fiscal figure and operation with its table price, the bar code and
// scale-label lookups, and the item's save with its checks. Works on the current
// record of the module's cdsItemOrderSale and reads the order header; the dialog
// calls it for what the clerk types and the order's save calls SaveItem for every
// item of a discount spread, without a window. Every step answers an Outcome: a
// refusal names the item's column whose control takes the focus (PRD_ID,
// IOS_QUANTIDY, IOS_VALUEDISCOUNT, IOS_VALUEUNIT); a failed key draw is a failure
// and leaves the item unsaved. QtCore only; UI thread only.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QString>

class TDmOrderSale;

class OrderItemEntry final
{
public:
    explicit OrderItemEntry(TDmOrderSale& module);

    // Asked by SaveItem when the quantity is above the stock and the shop does not
    // check the stock (NOTCHECKSTOCK 1).
    static QString NegativeStockQuestion();

    // An item of the order was shown in the dialog: the stock it already holds (its
    // quantity then) counts as available to it.
    void SetShownQuantity(Money quantity) { m_shownQuantity = quantity; }
    // "Prática último preço": the customer's last price becomes the unit price.
    void SetPracticeLastPrice(bool on) { m_practiceLastPrice = on; }

    // The clerk confirmed a product code: the product is read for the order's company,
    // states and operation, its columns and table price copied into the item, and the
    // unit price follows the table price again. Done; refused on PRD_ID with
    // "Produto não configurado para essa Figura Fiscal" when the product is not set up
    // for the fiscal figure or the operation, or with "O Tipo da Operação deve ser
    // informado!" when the order has none. Failures to read are logged as
    // "Produto[<code>]...".
    Outcome ProductEntered();
    // The item's product read again for an item being changed, its unit price kept.
    Outcome ReloadProduct();
    // Enter in the bar code: the product of that bar code, then ProductEntered.
    // Nothing when no product has it.
    Outcome BarcodeEntered();
    // Leaving the bar code: a plain bar code, or a scale label read by the company's
    // layout (`layout`, CBL_PREFIXBAL) whose product code finds a weighed product.
    // Nothing when no product has it, else ProductEntered's outcome.
    Outcome BarcodeLeft(const QString& text, const QString& layout);

    // The reference search gives a product's bar code: the supplier's reference of
    // that product (its first active link; empty when none) and, on Enter, the product
    // itself through ProductEntered. An unknown code changes nothing (Nothing).
    QString SupplierReferenceOf(const QString& barcode);
    Outcome ReferenceEntered(const QString& barcode);

    // Saves the item as "Gravar" does. `checkStock` false is the order save's pass,
    // which must not ask about stock for every item; otherwise the quantity of every
    // line of the product above its stock asks NegativeStockQuestion() unless
    // `answers` holds it.
    Outcome SaveItem(bool checkStock = true, const Confirmations& answers = {});

private:
    Outcome loadItemProduct();
    // The order's other lines of the item's product: their quantities, and what of
    // them is stored (its debits are in the stock).
    struct OtherLines {
        Money keyed;
        Money stored;
    };
    OtherLines otherLines();
    // The item's discount as its product's limit is given (see SaveItem).
    Money discountPractised();

    TDmOrderSale& m_dm;
    Money m_shownQuantity;
    bool m_keepUnitPrice = false; // the unit price stays as it is on the next load
    bool m_practiceLastPrice = false;
    QString m_productType; // PRD_TYPEDISCOUNT of product m_productTypeOf, as read last
    int m_productTypeOf = 0;
};
