/*
 * Puts the sales order window into the application's form registry.
 */
#include "sales/forms/SalesForms.h"

#include "platform/ui/FormRegistry.h"
#include "sales/forms/TFrmOrderSale.h"

void RegisterSalesForms()
{
    FormRegistry::add<TFrmOrderSale>();
}
