#pragma once
// "Relatório [ Produto com Custos/Lucros ]" (menu "Por: Produto com Custos/Lucros"):
// the sales and profit by product with its product and class filters, the sort
// column ("Descrição" when the window shows) and the spreadsheet copy. Frees itself
// when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class QCheckBox;
class QComboBox;
class SaleProductReport;

class TFrmReportSaleProduct final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportSaleProduct(QWidget* parent = nullptr);
    ~TFrmReportSaleProduct() override;

    QComboBox* cbOrdem;
    QCheckBox* cbExcel;

    SaleProductReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;

public slots:
    void FormShow() override;
    void sBtnPrintClick() override;

private:
    std::unique_ptr<SaleProductReport> m_report;
};
