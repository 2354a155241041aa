/*
 * Runs the sales window by salesman, customer and operation type. Besides its lookups it has a
 * radio group that decides which date the period applies to; FilterValues carries that choice in
 * the option field, and the print click passes it on.
 */
#include "reports/forms/TFrmReportSales.h"

#include "core/session/Session.h"
#include "platform/ui/DBRadioGroup.h"
#include "reports/ReportLookupFields.h"
#include "reports/SalesReport.h"

#include <QRadioButton>

TFrmReportSales::TFrmReportSales(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<SalesReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportSales"));
    setWindowTitle(QStringLiteral("Relatórios de Saídas"));
    addLookupField(ReportLookups::SalesTypeOperation(), LookupControls::TypeOperation);
    addLookupField(ReportLookups::Salesman(), LookupControls::Salesman);
    addLookupField(ReportLookups::Customer(), LookupControls::Customer);
    rgDate = new DBRadioGroup(QStringLiteral(" Data "), filterArea());
    rgDate->setObjectName(QStringLiteral("rgDate"));
    // The captions must stay in the order of the SalesReport values, since those values serve as
    // button indexes here and in FilterValues.
    rgDate->setItems({kSalesDateOfSale, kSalesDateOfPayment}, 2);
    rgDate->button(SalesReport::SaleDate)->setChecked(true);
    addFilterRow(rgDate);
}

TFrmReportSales::~TFrmReportSales() = default;

ReportFilterValues TFrmReportSales::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // Anything other than the payment entry, even no selection at all, counts as the date of sale.
    f.option = rgDate->itemIndex() == SalesReport::PaymentDate ? SalesReport::PaymentDate : SalesReport::SaleDate;
    return f;
}

void TFrmReportSales::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
