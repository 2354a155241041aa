#include "purchasing/forms/PurchasingForms.h"

#include "platform/ui/FormRegistry.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "purchasing/forms/TFrmOrderBuy.h"

void RegisterPurchasingForms()
{
    FormRegistry::add<TFrmDriveBuy>();
    FormRegistry::add<TFrmOrderBuy>();
}
