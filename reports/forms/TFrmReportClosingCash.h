#pragma once
// "Fechamento de Caixa(s)" (menu "Fechamento de Caixa(s)"): the cash closing report
// of a period, with no filter of its own. Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class ClosingCashReport;

class TFrmReportClosingCash final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportClosingCash(QWidget* parent = nullptr);
    ~TFrmReportClosingCash() override;

    ClosingCashReport& report() const { return *m_report; }

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<ClosingCashReport> m_report;
};
