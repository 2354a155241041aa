#pragma once
// The A4 reports of an order, declared over the order module's datasets: the order
// ("Venda", two copies unless PRINTODERSALEQTDEVIA says one), the quote (its values
// hidden on screen when the print options say so, always shown in its PDF), the
// service order (items grouped into services and products) and the trade duplicate
// of the marked receivables. The order and quote read the print set cdsPrint, the
// service order the items, the duplicate cdsDuplicate and cdsItemDuplicate; the
// order's header comes from cdsOrderSale at its current row. An OrderReport owns its
// pipelines and its report and must not outlive the module; the datasets must stay
// as they are while it prints. QtCore only; UI thread only; laying a report out
// throws ReportError.

#include <QString>

#include <memory>

class Report;
class TDmOrderSale;

// What the reports print besides the datasets.
struct OrderReportTexts {
    QString companyOrderSale; // COMPANYORDERSALE: "1" hides the company block and logo
    QString copies;           // PRINTODERSALEQTDEVIA: "1" prints the order's first copy only
    QString companyTelephone; // the telephone of the connection module's company row
    QString makerSite;        // the maker's web address of the credit line and page footers
};

enum class OrderReportKind { Order, Quote, ServiceOrder, Duplicate };

class OrderReport final
{
public:
    OrderReport(TDmOrderSale& module, OrderReportKind kind, const OrderReportTexts& texts);
    ~OrderReport();
    OrderReport(const OrderReport&) = delete;
    OrderReport& operator=(const OrderReport&) = delete;

    const Report& report() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
