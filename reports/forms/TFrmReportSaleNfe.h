#pragma once
// "Cliente / Nota" (menu "Por: Cliente / Nota"): the sales invoices by customer and
// invoice with their filters (operation type of the company, salesman, customer,
// product). Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class SaleNfeReport;

class TFrmReportSaleNfe final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportSaleNfe(QWidget* parent = nullptr);
    ~TFrmReportSaleNfe() override;

    SaleNfeReport& report() const { return *m_report; }

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<SaleNfeReport> m_report;
};
