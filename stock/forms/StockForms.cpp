/*
 * Hands the two stock window classes to FormRegistry, both in one call.
 */
#include "stock/forms/StockForms.h"

#include "platform/ui/FormRegistry.h"
#include "stock/forms/TFrmConferenceStock.h"
#include "stock/forms/TFrmDriveStockAdjust.h"

void RegisterStockForms()
{
    FormRegistry::add<TFrmDriveStockAdjust>();
    FormRegistry::add<TFrmConferenceStock>();
}
