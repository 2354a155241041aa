#include "purchasing/forms/PurchasingForms.h"

#include "platform/ui/FormRegistry.h"
#include "purchasing/forms/TFrmDriveBuy.h"

void RegisterPurchasingForms()
{
    FormRegistry::add<TFrmDriveBuy>();
}
