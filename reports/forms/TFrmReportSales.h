#pragma once
// "Relatórios de Saídas" (menu "Por:  Cliente / Vendedor / Tipo de Operação"): the
// sales report by salesman with its filters (operation type, salesman, customer)
// and the choice of the date the period applies to. Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class DBRadioGroup;
class SalesReport;

class TFrmReportSales final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportSales(QWidget* parent = nullptr);
    ~TFrmReportSales() override;

    DBRadioGroup* rgDate;

    SalesReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<SalesReport> m_report;
};
