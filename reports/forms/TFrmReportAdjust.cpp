/*
 * Adds the product and the type of adjustment to the base filters and prints the AdjustReport the
 * window owns. The chosen type travels as the option of the filter values, read afresh at each
 * print.
 */
#include "reports/forms/TFrmReportAdjust.h"

#include "core/session/Session.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "reports/AdjustReport.h"
#include "reports/ReportLookupFields.h"

#include <QRadioButton>

TFrmReportAdjust::TFrmReportAdjust(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<AdjustReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportAdjust"));
    setWindowTitle(QStringLiteral("Ajuste de Produto(s)"));
    addLookupField(ReportLookups::Product(), LookupControls::Product);
    rgType = new DBRadioGroup(QStringLiteral("Tipo do Ajuste"), filterArea());
    rgType->setObjectName(QStringLiteral("rgType"));
    // Item positions are AdjustReport's values: Credit picks the button below and Debit is
    // compared with itemIndex.
    rgType->setItems({QStringLiteral("Crédito"), QStringLiteral("Débito")}, 2);
    rgType->button(AdjustReport::Credit)->setChecked(true);
    addFilterRow(rgType);
}

TFrmReportAdjust::~TFrmReportAdjust() = default;

void TFrmReportAdjust::FormShow()
{
    TFrmPadraoReport1::FormShow();
    // Comes after the base has filled and checked the company, so that step cannot take the focus
    // back from the date.
    FocusControl(dtEmitionStart);
}

ReportFilterValues TFrmReportAdjust::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // Only the debit index gives Debit; no choice at all counts as Credit.
    f.option = rgType->itemIndex() == AdjustReport::Debit ? AdjustReport::Debit : AdjustReport::Credit;
    return f;
}

void TFrmReportAdjust::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
