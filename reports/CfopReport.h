#pragma once
// "Saída por Operação Fiscal": a company's outgoing items of a period totalled by
// fiscal operation code, sales invoices ("NF-E") and counter sales ("CUPOM FISCAL")
// apart, and below the totals the period's sales revenue, the sum over the sales
// codes of kRevenueCfops (cdsTotalizador, opened only when no CFOP is filtered).
// Amounts are exact: the float columns of the items are taken to the cent before
// they are summed. QtCore only; UI thread only.

#include "reports/FixedReport.h"

#include <QStringList>

// The sales codes whose items make up the revenue of the period, in their order.
const QStringList& RevenueCfops();

// The label beside the revenue; printed only when the revenue is there and not zero.
inline const QString kRevenueLabel = QStringLiteral("Receita vendas do período");

class CfopReport final : public FixedReport
{
public:
    explicit CfopReport(DbConnection& connection, QObject* parent = nullptr);

    ClientDataSet* cdsTotalizador;

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void AfterOpen(const ReportFilterValues& filters) override;
    void AfterPrint() override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;

    // The window's show: both datasets closed.
    void CloseDataSets();
};
