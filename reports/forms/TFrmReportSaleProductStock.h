#pragma once
// "Relatório [ Movimentaçao por Período }" (menu "Por: Movimentaçao por Período"): the
// stock movement by product of a period, its product searched with the marking
// dialog (TFrmSearchSelected), its class filters and "Saída" (debits when ticked,
// the default; credits otherwise). Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class QCheckBox;
class SaleProductStockReport;

class TFrmReportSaleProductStock final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportSaleProductStock(QWidget* parent = nullptr);
    ~TFrmReportSaleProductStock() override;

    QCheckBox* cbDebitCredit;

    SaleProductStockReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<SaleProductStockReport> m_report;
};
