#pragma once
// The purchase shop with what purchase orders need besides: operation types of the
// order kind (with payables and stock, without payables, with the product's price as
// the unit price), payment methods with interest and of one instalment in 30 days,
// a fiscal figure whose sale rate gives the worked example of the cost formation and
// figure 1's purchase rule inside Paraná,
// product groups, a subgroup, NCMs and the parameters a product registered from an
// order file takes; and the order's module, entry and item dialog on it.

#include "purchasing/ItemOrderBuyEntry.h"
#include "purchasing/OrderBuyEntry.h"
#include "purchasing/OrderBuyPosting.h"
#include "purchasing/TDmOrderBuy.h"
#include "purchasing/tests/PurchaseFixture.h"

namespace purchasetest {

enum : int {
    kOrderType = 20,        // order: payables, stock, note "PEDIDO PARA REVENDA", cost centre 1
    kOrderNoFinance = 21,   // order: stock, no payables
    kOrderSalePrice = 22,   // order: payables, no stock, unit price from the product's sale price
    kInterest = 4,          // three instalments 30 days apart, 10 % interest
    kThirtyDays = 5,        // one instalment in 30 days
    kWater = 8,             // figure 6 (bought at 18, sold at 21.65), stock, markup 30, margin 40
};

inline const QString kWaterBarcode = QStringLiteral("7891000300107");

class OrderFixture : public PurchaseFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    DataField* order(const char* name) const;
    DataField* item(const char* name) const;
    DataField* price(const char* name) const;

    // "&Novo" and the header keyed as Enter checks each code.
    void newOrder(int type = kOrderType, int supplier = kPaulista, int payment = kThreeTimes);
    // "Incluir", the product with Enter, quantity and unit value typed, "&Gravar".
    Outcome addOrderItem(int product, const char* quantity, const char* unit, const char* discount = "0");
    Outcome postOrder();
    int orderId() const;

    std::unique_ptr<TDmOrderBuy> orders;
    std::unique_ptr<OrderBuyEntry> orderEntry;
    std::unique_ptr<ItemOrderBuyEntry> orderItems;
};

} // namespace purchasetest
