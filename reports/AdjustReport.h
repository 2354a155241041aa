#pragma once
// "Ajuste de Produto(s)Estoque": day by day, a company's stock credits or debits of a
// period made by stock adjustments, the ledger rows whose purchase invoice or sales
// order carries the reserved operation type 999999. Lines of one product, direction,
// day, adjustment kind and user are summed, whichever kind of document they came on;
// each names the user of its documents. The row status is not looked at: a stock
// count voids earlier rows, and the adjustments made stay listed. QtCore only; UI
// thread only.

#include "reports/FixedReport.h"

class AdjustReport final : public FixedReport
{
public:
    explicit AdjustReport(DbConnection& connection, QObject* parent = nullptr);

    // filters.option: the direction.
    enum Direction { Credit = 0, Debit = 1 };

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    Outcome Prepare(const ReportFilterValues& filters) override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;

private:
    bool m_showsReference = false;
};
