#include "purchasing/forms/PurchasingForms.h"

#include "platform/ui/FormRegistry.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "purchasing/forms/TFrmOrderBuy.h"
#include "purchasing/forms/TFrmPurchaseReports.h"
#include "purchasing/forms/TFrmTablePriceProduct.h"

void RegisterPurchasingForms()
{
    FormRegistry::add<TFrmDriveBuy>();
    FormRegistry::add<TFrmOrderBuy>();
    FormRegistry::add<TFrmTablePriceProduct>();
    // No menu item opens these two; they are reached by their class names.
    FormRegistry::add<TFrmRelCompraAnalitico>();
    FormRegistry::add<TFrmRelTablePriceStock>();
}
