/*
 * Adds the supplier and purchased product lookups and a choice of reception or emission date to
 * the base filters. The choice becomes the option of the filter values, which each print click
 * reads again and hands to the report the window owns.
 */
#include "reports/forms/TFrmReportItenNfeBuy.h"

#include "core/session/Session.h"
#include "reports/PurchasedItemsReport.h"
#include "reports/ReportLookupFields.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

TFrmReportItenNfeBuy::TFrmReportItenNfeBuy(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<PurchasedItemsReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportItenNfeBuy"));
    setWindowTitle(QStringLiteral("Itens Notas Recebidas"));
    addLookupField(ReportLookups::Supplier(), LookupControls::Supplier);
    addLookupField(ReportLookups::PurchasedProduct(), LookupControls::PurchasedProduct);
    gbDate = new QGroupBox(QStringLiteral(" Data "), filterArea());
    gbDate->setObjectName(QStringLiteral("gbDate"));
    auto* row = new QHBoxLayout(gbDate);
    // The two buttons share gbDate as parent, which makes them exclude each other without a button
    // group.
    rdRepcao = new QRadioButton(QStringLiteral("Recepção"), gbDate);
    rdRepcao->setObjectName(QStringLiteral("rdRepcao"));
    rdEmissao = new QRadioButton(QStringLiteral("Emissão"), gbDate);
    rdEmissao->setObjectName(QStringLiteral("rdEmissao"));
    row->addWidget(rdRepcao);
    row->addWidget(rdEmissao);
    row->addStretch(1);
    // Set at the start so that one date is chosen from the first print on.
    rdRepcao->setChecked(true);
    addFilterRow(gbDate);
}

TFrmReportItenNfeBuy::~TFrmReportItenNfeBuy() = default;

ReportFilterValues TFrmReportItenNfeBuy::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // Only the emission button is tested; reception is the result in every other case.
    f.option = rdEmissao->isChecked() ? PurchasedItemsReport::EmissionDate : PurchasedItemsReport::ReceptionDate;
    return f;
}

void TFrmReportItenNfeBuy::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
