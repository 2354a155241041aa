#include "finance/forms/FinanceForms.h"

#include "finance/forms/TFrmAccountReceivable.h"
#include "platform/ui/FormRegistry.h"

void RegisterFinanceForms()
{
    FormRegistry::add<TFrmAccountReceivable>();
}
