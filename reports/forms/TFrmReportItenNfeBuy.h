#pragma once
// "Itens Notas Recebidas" (menu "Notas Recebidas"): the purchased items report with
// its filters (supplier, product) and whether the period is of reception
// (rdRepcao, the default) or of issue (rdEmissao). A statement or preview that
// fails is shown and logged, like every window's. Frees itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class PurchasedItemsReport;
class QGroupBox;
class QRadioButton;

class TFrmReportItenNfeBuy final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportItenNfeBuy(QWidget* parent = nullptr);
    ~TFrmReportItenNfeBuy() override;

    QGroupBox* gbDate;
    QRadioButton* rdRepcao;
    QRadioButton* rdEmissao;

    PurchasedItemsReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;

public slots:
    void sBtnPrintClick() override;

private:
    std::unique_ptr<PurchasedItemsReport> m_report;
};
