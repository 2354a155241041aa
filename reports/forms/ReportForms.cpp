#include "reports/forms/ReportForms.h"

#include "platform/ui/FormRegistry.h"
#include "reports/forms/TFrmReportCfop.h"
#include "reports/forms/TFrmReportSaleNfe.h"
#include "reports/forms/TFrmReportSales.h"

void RegisterReportForms()
{
    FormRegistry::add<TFrmReportSales>();
    FormRegistry::add<TFrmReportCfop>();
    FormRegistry::add<TFrmReportSaleNfe>();
}
