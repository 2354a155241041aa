/*
 * Enters the tax-file windows in the form registry, so that a caller such as the manifest form
 * tests can open one by its class name alone.
 */
#include "taxfiles/forms/TaxFilesForms.h"

#include "platform/ui/FormRegistry.h"
#include "taxfiles/forms/TFrmDriveManifestEletronic.h"
#include "taxfiles/forms/TFrmImportTxt.h"
#include "taxfiles/forms/TFrmMapResume.h"
#include "taxfiles/forms/TFrmSintegraxSped.h"
#include "taxfiles/forms/TFrmSintegra.h"

void RegisterTaxFilesForms()
{
    FormRegistry::add<TFrmImportTxt>();
    FormRegistry::add<TFrmDriveManifestEletronic>();
    FormRegistry::add<TFrmMapResume>();
    FormRegistry::add<TFrmSintegraxSped>();
    FormRegistry::add<TFrmSintegra>();
}
