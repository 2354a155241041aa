/*
 * Gives the form registry the twelve report windows by type, so that they can be opened through it
 * without the opener including their headers.
 */
#include "reports/forms/ReportForms.h"

#include "platform/ui/FormRegistry.h"
#include "reports/definitions/forms/TFrmReport.h"
#include "reports/forms/TFrmReportAccountPayable.h"
#include "reports/forms/TFrmReportAdjust.h"
#include "reports/forms/TFrmReportCfop.h"
#include "reports/forms/TFrmReportClosingCash.h"
#include "reports/forms/TFrmReportInventario.h"
#include "reports/forms/TFrmReportItenNfeBuy.h"
#include "reports/forms/TFrmReportSaleNfe.h"
#include "reports/forms/TFrmReportSaleProduct.h"
#include "reports/forms/TFrmReportSaleProductStock.h"
#include "reports/forms/TFrmReportSaleSupplier.h"
#include "reports/forms/TFrmReportSales.h"

// Has to run before one of these windows is opened through the registry. A further window needs
// both its include above and its line here, since add takes the class as a template argument.
void RegisterReportForms()
{
    FormRegistry::add<TFrmReportSales>();
    FormRegistry::add<TFrmReportCfop>();
    FormRegistry::add<TFrmReportSaleNfe>();
    FormRegistry::add<TFrmReportAccountPayable>();
    FormRegistry::add<TFrmReportClosingCash>();
    FormRegistry::add<TFrmReportItenNfeBuy>();
    FormRegistry::add<TFrmReportSaleSupplier>();
    FormRegistry::add<TFrmReport>();
    FormRegistry::add<TFrmReportInventario>();
    FormRegistry::add<TFrmReportSaleProduct>();
    FormRegistry::add<TFrmReportSaleProductStock>();
    FormRegistry::add<TFrmReportAdjust>();
}
