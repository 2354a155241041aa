/*
 * Sets up the customer and invoice sales window: the constructor adds four lookup fields to the
 * inherited filters, and a print click passes the report and the values filled in at that moment
 * to PrintFixed.
 */
#include "reports/forms/TFrmReportSaleNfe.h"

#include "core/session/Session.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleNfeReport.h"

TFrmReportSaleNfe::TFrmReportSaleNfe(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<SaleNfeReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportSaleNfe"));
    setWindowTitle(QStringLiteral("Cliente / Nota"));
    addLookupField(ReportLookups::InvoiceTypeOperation(), LookupControls::TypeOperation);
    addLookupField(ReportLookups::Salesman(), LookupControls::Salesman);
    addLookupField(ReportLookups::Customer(), LookupControls::Customer);
    addLookupField(ReportLookups::Product(), LookupControls::Product);
}

// Defined here because unique_ptr needs the complete SaleNfeReport to delete it, and the header
// only declares that class.
TFrmReportSaleNfe::~TFrmReportSaleNfe() = default;

void TFrmReportSaleNfe::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
