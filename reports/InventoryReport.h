#pragma once
// "Inventário de Produtos": the stock of a company's stock-controlled products at a
// date, valued at a purchase price of the chosen kind (the product's latest
// PRICEPRODUCT value of that column) and at the sale price, grouped by section,
// group and sub-group or listed alphabetically. A product is listed for the company
// when one of its stock rows of the date belongs to a document of that company; its
// stock is summed over every company. Either the current position (every active row
// of the date) or the stock seen by the fiscal documents (kStockByInvoices); only
// products with stock above 0, or with the negative-stock tick only those below
// -0.001. Quantities are summed as the four-decimal values the ledger is written
// with, then shown to the cent. QtCore only; UI thread only.

#include "reports/FixedReport.h"

// The window's settings.
inline const QString kInventoryAfterDate = QStringLiteral("MAIOR");       // movements on or after the date
inline const QString kInventoryPrice = QStringLiteral("PRICE");           // InventoryPrice
inline const QString kInventoryNegative = QStringLiteral("NEGATIVE");     // only stock below -0.001
inline const QString kInventoryBrand = QStringLiteral("MARK");            // brand contains the text
inline const QString kInventoryAlphabetical = QStringLiteral("ALPHABETICAL");
inline const QString kInventoryFiscalCode = QStringLiteral("CODFISCAL");  // grouped layout prints PRD_CODFISCAL

enum InventoryPrice { SupplierCost = 0, MerchandiseCost = 1, ReplacementCost = 2 };

class InventoryReport final : public FixedReport
{
public:
    explicit InventoryReport(DbConnection& connection, QObject* parent = nullptr);

    // filters.option: the stock kind.
    enum StockKind { CurrentPosition = 0, StockByInvoices = 1 };

    // "ppRptTemp" grouped, "ppRptOrdemAlfab" alphabetical (after a print's Prepare).
    QString Name() const override;
    QString Title() const override;
    // The company and the inventory date; there is no end date.
    Outcome Check(const ReportFilterValues& filters) const override;
    Outcome Prepare(const ReportFilterValues& filters) override;
    QString PeriodLabel(const ReportFilterValues& filters) const override;
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void AfterOpen(const ReportFilterValues& filters) override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;

private:
    bool m_alphabetical = false;
    bool m_showsReference = false;
};
