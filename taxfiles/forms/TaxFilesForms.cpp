#include "taxfiles/forms/TaxFilesForms.h"

#include "platform/ui/FormRegistry.h"
#include "taxfiles/forms/TFrmImportTxt.h"

void RegisterTaxFilesForms()
{
    FormRegistry::add<TFrmImportTxt>();
}
