#include "purchasing/forms/PurchasingForms.h"

#include "platform/ui/FormRegistry.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "purchasing/forms/TFrmOrderBuy.h"
#include "purchasing/forms/TFrmTablePriceProduct.h"

void RegisterPurchasingForms()
{
    FormRegistry::add<TFrmDriveBuy>();
    FormRegistry::add<TFrmOrderBuy>();
    FormRegistry::add<TFrmTablePriceProduct>();
}
