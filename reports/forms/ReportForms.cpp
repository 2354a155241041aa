#include "reports/forms/ReportForms.h"

#include "platform/ui/FormRegistry.h"
#include "reports/forms/TFrmReportAdjust.h"
#include "reports/forms/TFrmReportCfop.h"
#include "reports/forms/TFrmReportInventario.h"
#include "reports/forms/TFrmReportSaleProduct.h"
#include "reports/forms/TFrmReportSaleProductStock.h"
#include "reports/forms/TFrmReportSaleNfe.h"
#include "reports/forms/TFrmReportSales.h"

void RegisterReportForms()
{
    FormRegistry::add<TFrmReportSales>();
    FormRegistry::add<TFrmReportCfop>();
    FormRegistry::add<TFrmReportSaleNfe>();
    FormRegistry::add<TFrmReportInventario>();
    FormRegistry::add<TFrmReportSaleProduct>();
    FormRegistry::add<TFrmReportSaleProductStock>();
    FormRegistry::add<TFrmReportAdjust>();
}
