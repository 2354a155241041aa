/*
 * Adds the CFOP lookup to the base filters and prints, from their current values, the report it
 * owns on the session's connection.
 */
#include "reports/forms/TFrmReportCfop.h"

#include "core/session/Session.h"
#include "reports/CfopReport.h"
#include "reports/ReportLookupFields.h"

TFrmReportCfop::TFrmReportCfop(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<CfopReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportCfop"));
    setWindowTitle(QStringLiteral("Relatório [ CFOP ]"));
    addLookupField(ReportLookups::Cfop(), LookupControls::Cfop);
}

TFrmReportCfop::~TFrmReportCfop() = default;

void TFrmReportCfop::FormShow()
{
    TFrmPadraoReport1::FormShow();
    // Done at each show, after the base has filled the company.
    m_report->CloseDataSets();
}

void TFrmReportCfop::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
