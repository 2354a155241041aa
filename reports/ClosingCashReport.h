#pragma once
// "Fechamento de Caixa(s)": day by day over a period, what the cash closings left in
// CLOSINGCASH: the receipts by payment form (closing rows of received titles), the
// withdrawals ("SANGRIA") and the supplies ("REFORCO"), each day with its total, and
// after the days a summary of the whole period (cdsResumo): the receipts by payment
// form, the period's withdrawals and its supplies, and their total. The rows are not
// restricted to the chosen company, which only picks the header's logo. The header
// prints no date of printing and no page number. QtCore only; UI thread only.

#include "reports/FixedReport.h"

#include <memory>

class DataSetPipeline;

// The descriptions of the withdrawal and supply lines.
inline const QString kCashWithdrawal = QStringLiteral("SANGRIA");
inline const QString kCashSupply = QStringLiteral("REFORCO");

class ClosingCashReport final : public FixedReport
{
public:
    explicit ClosingCashReport(DbConnection& connection, QObject* parent = nullptr);
    ~ClosingCashReport() override;

    // The period's summary: CLC_VALUE, PAY_DESCRIPTION, FIELD (1 receipts, 2
    // withdrawals, 3 supplies); parameters CLC_SYSDATE and CLC_SYSDATE1.
    ClientDataSet* cdsResumo;

    QString Name() const override { return QStringLiteral("ppReport1"); }
    QString Title() const override { return QStringLiteral("Fechamento de Caixa(s)"); }
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void AfterOpen(const ReportFilterValues& filters) override;
    void AfterPrint() override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;

private:
    std::unique_ptr<DataSetPipeline> m_summary;
};
