/*
 * Runs the stock movement window: four lookup fields and a tick box join the inherited filters.
 * FilterValues turns the box into a setting beside the inherited values, and the print click
 * passes the result to PrintFixed together with the report.
 */
#include "reports/forms/TFrmReportSaleProductStock.h"

#include "core/session/Session.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleProductStockReport.h"

#include <QCheckBox>

TFrmReportSaleProductStock::TFrmReportSaleProductStock(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<SaleProductStockReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportSaleProductStock"));
    setWindowTitle(QStringLiteral("Relatório [ Movimentaçao por Período }"));
    addLookupField(ReportLookups::SelectedProduct(), LookupControls::Product);
    addLookupField(ReportLookups::Section(), LookupControls::Section);
    addLookupField(ReportLookups::GroupOfSection(), LookupControls::Group);
    addLookupField(ReportLookups::SubGroupOfGroup(), LookupControls::SubGroup);
    cbDebitCredit = new QCheckBox(QStringLiteral("Saída"), filterArea());
    cbDebitCredit->setObjectName(QStringLiteral("cbDebitCredit"));
    // Ticked before the window shows, so a print without touching the box asks for debits.
    cbDebitCredit->setChecked(true);
    addFilterRow(cbDebitCredit);
}

TFrmReportSaleProductStock::~TFrmReportSaleProductStock() = default;

ReportFilterValues TFrmReportSaleProductStock::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // The assignment replaces the whole settings collection, so a further setting of this window
    // belongs in the same list.
    f.settings = {{kMovementDebits, cbDebitCredit->isChecked()}};
    return f;
}

void TFrmReportSaleProductStock::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
