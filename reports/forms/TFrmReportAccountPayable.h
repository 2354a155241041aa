#pragma once
// "Contas à Pagar" (menu "Contas à Pagar"): the payables report with its filters
// (supplier, cost centre), the date the period applies to (rgDate) and the kinds of
// title (clTipo, where "Pago(s)" excludes the other two as they are ticked). Frees
// itself when closed.

#include "reports/forms/TFrmPadraoReport1.h"

#include <memory>

class DBRadioGroup;
class PayableReport;
class QListWidget;

class TFrmReportAccountPayable final : public TFrmPadraoReport1
{
    Q_OBJECT

public:
    explicit TFrmReportAccountPayable(QWidget* parent = nullptr);
    ~TFrmReportAccountPayable() override;

    DBRadioGroup* rgDate;
    QListWidget* clTipo;

    PayableReport& report() const { return *m_report; }
    ReportFilterValues FilterValues() const override;
    QWidget* FieldControl(const QString& field) const override;

public slots:
    void sBtnPrintClick() override;
    void clTipoClickCheck(const QString& entry, bool checked);

private:
    std::unique_ptr<PayableReport> m_report;
    bool m_ticking = false;
};
