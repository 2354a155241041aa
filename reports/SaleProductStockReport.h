#pragma once
// "Saída por Produto(s) com Estoque": per product, the stock debits (or, with "Saída"
// cleared, the credits) of a period beside the product's stock before them and now,
// grouped by sub-group, group and section. The movements and the stock are those of
// every company. "Saldo Atual" is the product's stock (its active rows); "Saldo
// Anterior" is that stock less the period's movements of the chosen direction, so a
// period's debits are added back. Movements after the period and those of the other
// direction are not taken out. QtCore only; UI thread only.

#include "reports/FixedReport.h"

// The window's setting: debits (ticked, the default) or credits.
inline const QString kMovementDebits = QStringLiteral("SAIDA");

class SaleProductStockReport final : public FixedReport
{
public:
    explicit SaleProductStockReport(DbConnection& connection, QObject* parent = nullptr);

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    Outcome Check(const ReportFilterValues& filters) const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
