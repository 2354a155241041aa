#include "invoicing/forms/InvoicingForms.h"

#include "invoicing/forms/TFrmDriveSale.h"
#include "platform/ui/FormRegistry.h"

void RegisterInvoicingForms()
{
    FormRegistry::add<TFrmDriveSale>();
}
