#pragma once
// "Saída - Fornecedor" (menu "Por: Fornecedor"): what a company's sales orders of a
// period sold of each product (quantity, average unit price, value), the products
// grouped by their supplier, which is the highest supplier of the product's active
// price rows (none for a product bought only from the stock-adjustment supplier or
// never priced), with each supplier's totals and the report's. Sales invoices and
// counter sales do not count, nor services, quotes, consignments or inactive
// orders. Quantities and values are exact decimals; a product whose quantities add
// up to nothing has a unit price of 0. Filters: product and supplier. QtCore only;
// UI thread only.

#include "reports/FixedReport.h"

class SaleSupplierReport final : public FixedReport
{
public:
    explicit SaleSupplierReport(DbConnection& connection, QObject* parent = nullptr);

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override { return QStringLiteral("Saída - Fornecedor"); }
    Outcome Check(const ReportFilterValues& filters) const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
