#pragma once
// "Saída - Cliente / Nota Fiscal": a company's authorised and cash-closed sales
// invoices of a period ('P' and 'Z'), invoice by invoice with their items, each item's
// discount (quantity x unit price - item total) and the invoice's totals. Filters:
// operation type, salesman, customer and product; with a product only that product's
// items are listed. The invoice's total counts once per invoice (without a product
// filter: the invoice's own total; with one: the listed items' totals), in its footer
// and in the grand total. QtCore only; UI thread only.

#include "reports/FixedReport.h"

// "Situação" of an invoice's status letter; empty for letters without a text.
QString InvoiceStatusText(const QString& status);

class SaleNfeReport final : public FixedReport
{
public:
    explicit SaleNfeReport(DbConnection& connection, QObject* parent = nullptr);

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
