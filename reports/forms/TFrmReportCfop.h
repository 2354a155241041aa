#pragma once
// "Relatório [ CFOP ]" (menu "Por: CFOP"): the sales by fiscal operation code with
// its CFOP filter; showing the window closes the report's datasets. Frees itself
// when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class CfopReport;

class TFrmReportCfop final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportCfop(QWidget* parent = nullptr);
    ~TFrmReportCfop() override;

    CfopReport& report() const { return *m_report; }

public slots:
    void FormShow() override;
    void sBtnPrintClick() override;

private:
    std::unique_ptr<CfopReport> m_report;
};
