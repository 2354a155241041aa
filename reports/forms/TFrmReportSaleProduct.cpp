/*
 * Runs the product sales and profit window, which adds a sort order and a spreadsheet choice to
 * the inherited filters. Both travel to the report as entries in the settings of the filter
 * values, which are read afresh at each print click.
 */
#include "reports/forms/TFrmReportSaleProduct.h"

#include "core/session/Session.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleProductReport.h"

#include <QCheckBox>
#include <QComboBox>

TFrmReportSaleProduct::TFrmReportSaleProduct(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<SaleProductReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportSaleProduct"));
    setWindowTitle(QStringLiteral("Relatório [ Produto com Custos/Lucros ]"));
    addLookupField(ReportLookups::Product(), LookupControls::Product);
    addLookupField(ReportLookups::Section(), LookupControls::Section);
    addLookupField(ReportLookups::Group(), LookupControls::Group);
    addLookupField(ReportLookups::SubGroup(), LookupControls::SubGroup);
    cbOrdem = new QComboBox(filterArea());
    cbOrdem->setObjectName(QStringLiteral("cbOrdem"));
    // The position in this list is what FilterValues passes on as the order, so the entries must
    // go in unsorted and unskipped.
    for (const auto& order : SaleProductOrders())
        cbOrdem->addItem(order.first);
    addFilterRow(cbOrdem, QStringLiteral("Ordenar"));
    cbExcel = new QCheckBox(QStringLiteral("Excel"), filterArea());
    cbExcel->setObjectName(QStringLiteral("cbExcel"));
    addFilterRow(cbExcel);
}

TFrmReportSaleProduct::~TFrmReportSaleProduct() = default;

void TFrmReportSaleProduct::FormShow()
{
    TFrmPadraoReport1::FormShow();
    // Runs after the inherited step and puts the order back to the first entry on each call.
    cbOrdem->setCurrentIndex(0);
}

ReportFilterValues TFrmReportSaleProduct::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // A combo box without a selection reports -1, which max turns into 0, the first order.
    f.settings = {{kSaleProductOrder, std::max(0, cbOrdem->currentIndex())}, {kExcelSetting, cbExcel->isChecked()}};
    return f;
}

void TFrmReportSaleProduct::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
