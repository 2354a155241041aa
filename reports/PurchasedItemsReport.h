#pragma once
// "RELACAO NOTAS RECEBIDAS" (menu "Notas Recebidas"): the items of a company's
// purchase invoices received or issued in a period, with unit cost, replacement
// cost (the unit cost where the item has none), sale price, the sale and purchase
// margins worked out exactly and the product's own margin, grouped by supplier in
// the order of the invoices' numbers (a supplier's group may come back). Invoices of
// the stock-adjustment supplier and inactive ones are never listed. Filters:
// supplier, product and whether the period is of reception or of issue. QtCore
// only; UI thread only.

#include "reports/FixedReport.h"

#include "platform/base/Money.h"

// The margins a line prints, in per cent rounded to the cent, an exact half to the
// even digit: of the sale price (0 when the product has none) and of the replacement
// cost (over 1 when that is 0).
Money SaleMargin(Money salePrice, Money replacementCost);
Money PurchaseMargin(Money salePrice, Money replacementCost);

class PurchasedItemsReport final : public FixedReport
{
public:
    explicit PurchasedItemsReport(DbConnection& connection, QObject* parent = nullptr);

    // filters.option: the date the period applies to.
    enum DateKind { ReceptionDate = 0, EmissionDate = 1 };

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    QString Title() const override { return QStringLiteral("RELACAO NOTAS RECEBIDAS"); }
    Outcome Check(const ReportFilterValues& filters) const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;
};
