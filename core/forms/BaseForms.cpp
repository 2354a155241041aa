/*
 * Registers TFrmPadraoCad1, so the registry can create it by name.
 */
#include "core/forms/BaseForms.h"

#include "core/forms/TFrmPadraoCad1.h"
#include "platform/ui/FormRegistry.h"

void RegisterBaseForms()
{
    FormRegistry::add<TFrmPadraoCad1>();
}
