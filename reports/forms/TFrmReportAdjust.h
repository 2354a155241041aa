#pragma once
// "Ajuste de Produto(s)" (menu "Ajuste de Produtos" under "Estoque"): the stock
// adjustments of a period by day, with the product lookup and "Tipo do Ajuste"
// ("Crédito", the default, or "Débito"); the start date has the focus when the window
// shows. Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class AdjustReport;
class DBRadioGroup;

class TFrmReportAdjust final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportAdjust(QWidget* parent = nullptr);
    ~TFrmReportAdjust() override;

    DBRadioGroup* rgType;

    AdjustReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;

public slots:
    void FormShow() override;
    void sBtnPrintClick() override;

private:
    std::unique_ptr<AdjustReport> m_report;
};
