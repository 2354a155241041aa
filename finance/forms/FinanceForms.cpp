/*
 * Adds the finance window classes to FormRegistry as template arguments; a further window
 * registered here needs its include above and one more add call.
 */
#include "finance/forms/FinanceForms.h"

#include "finance/forms/TFrmAccountReceivable.h"
#include "finance/forms/TFrmAccountPayble.h"
#include "finance/forms/TFrmClosingCash.h"
#include "finance/forms/TFrmLanceBox.h"
#include "finance/forms/TFrmReleasePayble.h"
#include "platform/ui/FormRegistry.h"

void RegisterFinanceForms()
{
    FormRegistry::add<TFrmAccountReceivable>();
    FormRegistry::add<TFrmClosingCash>();
    FormRegistry::add<TFrmReleasePayble>();
    FormRegistry::add<TFrmAccountPayble>();
    FormRegistry::add<TFrmLanceBox>();
}
