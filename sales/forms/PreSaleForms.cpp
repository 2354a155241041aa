/*
 * Puts the pre-sale counter window into the application's form registry.
 */
#include "sales/forms/PreSaleForms.h"

#include "platform/ui/FormRegistry.h"
#include "sales/forms/TFrmPreSale.h"

void RegisterPreSaleForms()
{
    FormRegistry::add<TFrmPreSale>();
}
