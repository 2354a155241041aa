/*
 * Prints the cash closing from the base's company and period alone; the report lives as long as
 * the window, and each click reads the filters afresh.
 */
#include "reports/forms/TFrmReportClosingCash.h"

#include "core/session/Session.h"
#include "reports/ClosingCashReport.h"

TFrmReportClosingCash::TFrmReportClosingCash(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<ClosingCashReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportClosingCash"));
    setWindowTitle(QStringLiteral("Fechamento de Caixa(s)"));
}

TFrmReportClosingCash::~TFrmReportClosingCash() = default;

void TFrmReportClosingCash::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
