#pragma once
// The item dialog of a purchase order without its window, on the order's current
// item and price row (which the order window appended or put in edit): the product
// by its code (LoadProduct) or bar code, the unit price the operation type may take
// from the product's sale price, and "Gravar": the checks in order, the item's price
// row priced (TDmOrderBuy::FillPriceRow) and the item posted. The order-file import
// runs the same lookup and price row. Nothing reaches the database here: the rows
// wait in the order's datasets for its save.
//
//     ItemOrderBuyEntry item(dm);          // the item and price rows in insert or edit
//     dm.cdsItemOrderBuy->FieldByName("PRD_ID")->setAsInteger(7);
//     if (const Outcome r = item.ProductEntered(); !r.ok()) ...   // the product field's warning
//     const Outcome saved = item.PostItem();
//
// QtCore only; UI thread only; dataset calls throw DataSetError, statements DbError,
// which PostItem turns into a Failed outcome.

#include "core/base/Outcome.h"

#include <QString>

class TDmOrderBuy;

class ItemOrderBuyEntry final
{
public:
    explicit ItemOrderBuyEntry(TDmOrderBuy& module);

    // The active product of the item's PRD_ID into the item (description, unit,
    // fiscal code, bar code, stock and discount flags, sale price) and its price row
    // (fiscal figure, incidence of the company's price row, margin, markup, sale
    // price). Refused "O Tipo da Operação deve ser informado!" without an operation
    // type; NotFound when no active product has the key.
    Outcome LoadProduct();
    // Enter in the product field: the lookup, with the field's warning.
    Outcome ProductEntered();
    // Enter in the EAN field: the product of that bar code, quantity 1, and for an
    // operation type whose price field is the product's (TPT_FIELDPRICE 3) its sale
    // price as the unit value; then the product as Enter takes it.
    Outcome BarcodeEntered(const QString& barcode);
    // Leaving the EAN field: the same when a product other than the item's has that
    // bar code.
    Outcome BarcodeLeft(const QString& barcode);
    // "&Gravar": Refused at the first empty or invalid field, Failed "Erro ao gerar
    // Preço de Venda, Preço não calculado!" when the price row cannot be priced (the
    // item stays open); Done with the item and its price row posted.
    Outcome PostItem();
    // "&Cancelar", Esc, closing: the item and its price row as they were.
    void Cancel();

private:
    Outcome byBarcode(const QString& barcode, bool entered);

    TDmOrderBuy& m_dm;
};
