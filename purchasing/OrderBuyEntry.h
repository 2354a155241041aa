#pragma once
// What the purchase order window does besides showing it: load an order by its code
// (never a goods-exchange voucher or a stock count of the reserved supplier), start a
// new one, edit an open one, cancel the edit, look the header's codes up
// (LoadReference, as Enter in a code field and the save's checks run it), the first
// due date's check, the items and their price rows around the item dialog, the
// order's discount from its items, and the sale price changed from an item.
// Posting and cancelling are OrderBuyPosting.
//
//     OrderBuyEntry entry(dm);
//     entry.NewOrder();
//     dm.cdsOrderBuy->FieldByName("SUP_ID")->setAsInteger(7);
//     if (const Outcome r = entry.ReferenceEntered(OrderReference::Supplier); !r.ok()) ...  // warn, focus r.field
//
// Every answer is an Outcome whose field is a column of the order ("ITEMS" for the
// item list). QtCore only; UI thread only; dataset calls throw DataSetError,
// statements DbError.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QString>

class TDmOrderBuy;

// The header's codes LoadReference looks up, numbered as the window's lookups are.
enum class OrderReference {
    Company = 1,
    TypeOperation = 2,
    Payment = 5,
    Supplier = 6,
    CostCenter = 7,
};

// Purchase orders are operation types of this kind (TPT_TYPEOPERATION).
inline constexpr int kOrderBuyOperationKind = 3;

class OrderBuyEntry final
{
public:
    explicit OrderBuyEntry(TDmOrderBuy& module);

    TDmOrderBuy& module() const { return m_dm; }

    // The company of the order last picked in the search; 0 until then, when the
    // shop's COMPANY parameter is taken.
    int SearchCompanyId = 0;
    int Company();

    // The code of `kind` the order holds, looked up; the columns it brings are copied
    // into the order (cleared when there is no such row). True when found. A found
    // operation type that raises no payables takes the shop's PAYMENT method; one that
    // does clears the payment unless `keepPayment` (the save's checks). An empty first
    // due date is proposed by a found payment method.
    bool LoadReference(OrderReference kind, bool keepPayment = false);
    // Enter in a code field: the lookup, Refused with the field's warning.
    Outcome ReferenceEntered(OrderReference kind);

    // Enter in the code field: the order of that code and the remembered company.
    // Nothing for an empty code or while editing; NotFound for none (a voucher too).
    Outcome Load(const QString& code);
    // "&Novo": a new open order dated the server's day, of the logged-on user and the
    // shop's company (checked as Enter checks it).
    Outcome NewOrder();
    // "&Alterar": Refused "Pedido já baixado no Financeiro!" unless an open order is loaded.
    Outcome StartEdit();
    // "&Cancelar": every unapplied change dropped, the order closed.
    void CancelEdit();
    // Leaving "Data do 1º Vencto": refused before the issue date.
    Outcome DueDateLeft();

    // Items "Incluir": a new item and its price row; Nothing until company, operation
    // type, supplier and payment are filled. "Alterar": the current item and its price
    // row in edit. After the item dialog: on OK the order's discount is summed again,
    // on cancel a new price row is dropped.
    Outcome StartItemInsert();
    Outcome StartItemEdit();
    void ItemDialogClosed(bool accepted);
    // Items "Excluir": the current item, and its price row unless another item of the
    // order holds the product.
    void DeleteItem();
    // The items' discounts as values: a 'P' product's discount is that percent of its
    // quantity times unit value, any other its amount; each term at four decimals.
    Money SumItemDiscounts() const;

    // The sale-price dialog on the current item (while the order is edited): Nothing
    // without an item; Done otherwise.
    Outcome StartSalePriceChange() const;
    // The product's PRD_PRICESALE set to `price` once the user confirmed (Confirm
    // first), the change written to the day log, and the item showing it. The caller
    // has checked the user's right. Refused for a price below 0; Failed when the
    // product could not be written.
    Outcome ChangeSalePrice(Money price, bool confirmed);

private:
    TDmOrderBuy& m_dm;
};
