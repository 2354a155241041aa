#include "invoicing/forms/InvoicingForms.h"

#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/TFrmDriveService.h"
#include "invoicing/forms/TFrmManifest.h"
#include "invoicing/forms/TFrmNfeEmitidaEntrada.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "invoicing/forms/TFrmSaleEcf.h"
#include "platform/ui/FormRegistry.h"

void RegisterInvoicingForms()
{
    FormRegistry::add<TFrmDriveSale>();
    FormRegistry::add<TFrmManifest>();
    FormRegistry::add<TFrmNfeEmitidaSaida>();
    FormRegistry::add<TFrmNfeEmitidaEntrada>();
    FormRegistry::add<TFrmSaleEcf>();
    FormRegistry::add<TFrmDriveService>();
}
