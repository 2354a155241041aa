#pragma once
// "Inventário" (menu "Inventário" under "Estoque"): the inventory valuation at one
// date ("Data Inventário"; no end date) with its options, the class and product
// lookups, the brand, the alphabetical order, the fiscal code and the spreadsheet
// copy; the print button reads "Visualizar". A failure to read, show or export the
// report is written to the day log and shown. Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class DBRadioGroup;
class InventoryReport;
class QCheckBox;
class QComboBox;

class TFrmReportInventario final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportInventario(QWidget* parent = nullptr);
    ~TFrmReportInventario() override;

    QCheckBox* cbMaior;
    QComboBox* cbPriceBuy;
    DBRadioGroup* rgEstoque;
    QCheckBox* cbStockNeg;
    QLineEdit* edtMark;
    QCheckBox* cbOrdemAlfab;
    QCheckBox* cbExcel;
    QCheckBox* cbCodFiscal;

    InventoryReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;
    QWidget* FieldControl(const QString& field) const override;

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<InventoryReport> m_report;
};
