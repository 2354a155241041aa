#pragma once
// "Saída por Produto(s)": per product, what a company sold in a period (counter
// sales, sales invoices and sales orders, through the stored procedure
// SP_SAIDAPRODLUCRO), its value, its cost, the real profit, the margin and the markup,
// with totals; the order discounts are brought up to date first (SyncOrderDiscounts).
// The rows sort by one of eight columns. The summary's margin and markup come from
// the exact totals of the sales value and the cost. QtCore only; UI thread only.

#include "platform/base/Money.h"
#include "reports/FixedReport.h"

#include <QList>
#include <QPair>

// The window's setting: the position of the sort column in SaleProductOrders().
inline const QString kSaleProductOrder = QStringLiteral("ORDER");

// The sort choices in their order: caption, and the column (the local index's name).
const QList<QPair<QString, QString>>& SaleProductOrders();

// The computed columns as the layout prints them. A line's margin is
// (sale - cost) / cost x 100, "0" without a cost; its markup sale / cost, each taken
// as 1 when it is 0. The summary's take the report's totals, each as 1 when 0.
QString LineMargin(Money sale, Money cost);
QString LineMarkup(Money sale, Money cost);
QString SummaryMargin(Money sale, Money cost);
QString SummaryMarkup(Money sale, Money cost);

class SaleProductReport final : public FixedReport
{
public:
    explicit SaleProductReport(DbConnection& connection, QObject* parent = nullptr);

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    Outcome Prepare(const ReportFilterValues& filters) override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void AfterOpen(const ReportFilterValues& filters) override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
