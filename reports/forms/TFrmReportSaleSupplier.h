#pragma once
// "Relatório [ Fornecedor ]" (menu "Por: Fornecedor"): the sales by supplier report
// with its filters (product, supplier). Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class SaleSupplierReport;

class TFrmReportSaleSupplier final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportSaleSupplier(QWidget* parent = nullptr);
    ~TFrmReportSaleSupplier() override;

    SaleSupplierReport& report() const { return *m_report; }

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<SaleSupplierReport> m_report;
};
