/*
 * Sets up the sales by supplier window, which adds product and supplier lookups to the inherited
 * filters and prints through PrintFixed.
 */
#include "reports/forms/TFrmReportSaleSupplier.h"

#include "core/session/Session.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleSupplierReport.h"

TFrmReportSaleSupplier::TFrmReportSaleSupplier(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<SaleSupplierReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportSaleSupplier"));
    setWindowTitle(QStringLiteral("Relatório [ Fornecedor ]"));
    addLookupField(ReportLookups::Product(), LookupControls::Product);
    addLookupField(ReportLookups::ValidatedSupplier(), LookupControls::ValidatedSupplier);
}

TFrmReportSaleSupplier::~TFrmReportSaleSupplier() = default;

void TFrmReportSaleSupplier::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
