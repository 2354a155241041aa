#pragma once
// "Saída - Cliente / Vendedor / Tipo Operação": every sale of a company in a period,
// from sales orders (one line per payment form of their payment rows, or one line by
// the order's own payment form when it has no active payment row), counter sales
// not imported from an order (one line per payment form) and sales invoices, with
// the sale's total and what was received of it; grouped by salesman, each group and
// the whole report closed with the number of sales, pieces, average ticket and
// pieces per sale. Each document counts once in those indicators, however many
// payment forms it has. Filters: operation type, salesman, customer, and whether the
// period is of the sale or of the last receipt. QtCore only; UI thread only.

#include "reports/FixedReport.h"

// The lookup fields and the choice of the sales report's window.
inline const QString kSalesDateOfSale = QStringLiteral("Venda(s)");
inline const QString kSalesDateOfPayment = QStringLiteral("Pagamento(s)");

class SalesReport final : public FixedReport
{
public:
    explicit SalesReport(DbConnection& connection, QObject* parent = nullptr);

    // filters.option: 0 the period is of the sale's date, 1 of the last receipt.
    enum DateKind { SaleDate = 0, PaymentDate = 1 };

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
