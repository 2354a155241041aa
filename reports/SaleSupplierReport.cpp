/*
 * Adds up the quantity and value ordered of each product in a period and prints the products under
 * one supplier each. The inner query groups the order items by product and picks the supplier; the
 * outer one derives the average price and looks up the supplier's name. Company and period
 * therefore restrict the items before they are summed, while the product and supplier filters
 * choose among finished rows. The layout groups by supplier code, the first column of the sort.
 */
#include "reports/SaleSupplierReport.h"

#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// The items' float columns are taken to four decimals, each item's value as well,
// so the sums are exact.
#define DECIMAL(column) "CAST(" column " AS NUMERIC(15, 4))"

// %1: the conditions on the orders, inside the products' selection.
const char* const kSelect =
    "SELECT AUX.PRD_ID, AUX.PRD_BARCODE, AUX.PRD_DESCRIPTION, AUX.IOS_QUANTIDY, "
    "CASE WHEN AUX.IOS_QUANTIDY = 0 THEN CAST(0 AS NUMERIC(18, 4)) "
    "ELSE CAST(AUX.IOS_VALUETOT / AUX.IOS_QUANTIDY AS NUMERIC(18, 4)) END AS IOS_VALUEUNIT, "
    "AUX.IOS_VALUETOT, AUX.SUP_ID, SUP.SUP_NAME FROM ("
    "SELECT IOS.PRD_ID, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION, SUM(" DECIMAL("IOS.IOS_QUANTIDY") ") AS IOS_QUANTIDY, "
    "SUM(CAST(" DECIMAL("IOS.IOS_QUANTIDY") " * " DECIMAL("IOS.IOS_VALUEUNIT") " AS NUMERIC(18, 4))) AS IOS_VALUETOT, "
    "(SELECT MAX(PRP.SUP_ID) FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = IOS.PRD_ID AND PRP.PRP_STATUS = 'A' "
    "AND PRP.SUP_ID <> 999999) AS SUP_ID "
    "FROM ITEMORDERSALE IOS "
    "INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = IOS.ODS_ID AND COALESCE(ODS.ODS_STATUS, '') <> 'I' "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND TPT.TPT_TYPEOPERATION IN (2, 4, 8, 9) "
    "AND COALESCE(TPT.TPT_FINALITY, '') <> '7' "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID AND COALESCE(PRD.PRD_SERVICE, 'N') = 'N' "
    "WHERE ODS.TPT_ID <> 999999 AND ODS.COP_ID = :COP_ID AND ODS.ODS_DATE BETWEEN :DATE_START AND :DATE_END "
    "GROUP BY IOS.PRD_ID, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION"
    ") AUX LEFT JOIN SUPPLIER SUP ON SUP.SUP_ID = AUX.SUP_ID";

#undef DECIMAL

// Aliases of the summed columns, read by the detail cells and by the sums.
const QString kQuantity = QStringLiteral("IOS_QUANTIDY");
const QString kValue = QStringLiteral("IOS_VALUETOT");

// Only places the cells; the sums, such as "supplierQuantity", are declared in DeclareLayout and
// must be named prefix plus "Quantity" or "Value". The unit price column stays empty here, as an
// average cannot be added up.
void totals(ReportBand& band, const char* caption, const QString& prefix)
{
    band.setHeight(7);
    band.addLine({100, 0.5, 197, 0.5});
    AddCaption(band, {40, 1, 58, 4.5}, QString::fromUtf8(caption)).setAlignment(Qt::AlignRight | Qt::AlignTop);
    AddAmountTotal(band, {100, 1, 30, 4.5}, prefix + QStringLiteral("Quantity"));
    AddAmountTotal(band, {167, 1, 30, 4.5}, prefix + QStringLiteral("Value"));
}

} // namespace

SaleSupplierReport::SaleSupplierReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

Outcome SaleSupplierReport::Check(const ReportFilterValues& filters) const
{
    // An open end would make the BETWEEN match no row and print an empty report, so the period is
    // checked before the query.
    return CheckCompanyAndPeriod(filters, QStringLiteral("A Data da Venda deve ser preenchido!"));
}

std::optional<ReportStatement> SaleSupplierReport::Statement(const ReportFilterValues& f) const
{
    // The company is bound as a number, so text that does not read as a code gives no statement at
    // all.
    const std::optional<int> company = ReportCode(f.company);
    if (!company)
        return std::nullopt;
    // The unit price is an average weighted by quantity: 2 at 10.00 and 3 at 12.00 make 5 for
    // 56.00, so 11.20. Items that cancel out to a quantity of 0 get a price of 0 in place of a
    // division error.
    ReportStatementBuilder s(QString::fromLatin1(kSelect));
    // A product with several active suppliers belongs to the one with the highest code, so its
    // quantity is counted once: with suppliers 12 and 40 it is listed under 40, and a filter on 12
    // does not find it. A product with none has a NULL supplier and is kept by the LEFT JOIN, but
    // a supplier filter leaves it out.
    s.bind({{QStringLiteral("COP_ID"), *company}, {QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}})
        .where(QStringLiteral("AUX.PRD_ID IS NOT NULL"))
        .code(QStringLiteral("AUX.PRD_ID"), QStringLiteral("PRD_ID"), f.code(ReportLookups::Product().name))
        .code(QStringLiteral("AUX.SUP_ID"), QStringLiteral("SUP_ID"), f.code(ReportLookups::ValidatedSupplier().name));
    // PRD_ID comes last to give products of the same description a fixed order.
    return s.finish(QStringLiteral("AUX.SUP_ID, AUX.PRD_DESCRIPTION, AUX.PRD_ID"));
}

void SaleSupplierReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    // Grouping by the code and not the name keeps two suppliers of the same name apart.
    ReportGroup& supplier = report.addGroup({QStringLiteral("SUP_ID")}).setKeepTogether(true);
    ReportBand& header = supplier.header().setHeight(12);
    AddCaption(header, {0, 1, 20, 4.5}, QStringLiteral("Fornecedor"));
    header.addField({21, 1, 16, 4.5}, QStringLiteral("SUP_ID")).setFont(ReportBoldFont());
    header.addField({38, 1, 159, 4.5}, QStringLiteral("SUP_NAME")).setFont(ReportBoldFont());
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    AddCaption(header, {0, 7, 90, 4.5}, QStringLiteral("Produto"));
    AddCaption(header, {100, 7, 30, 4.5}, QStringLiteral("Quantidade")).setAlignment(right);
    AddCaption(header, {133, 7, 31, 4.5}, QStringLiteral("Valor Unitário")).setAlignment(right);
    AddCaption(header, {167, 7, 30, 4.5}, QStringLiteral("Valor Total")).setAlignment(right);

    ReportBand& detail = report.detail().setHeight(4.5);
    detail.addField({0, 0.3, 12, 4}, QStringLiteral("PRD_ID"));
    detail.addField({13, 0.3, 26, 4}, QStringLiteral("PRD_BARCODE"));
    detail.addMemo({40, 0.3, 58, 4}, QStringLiteral("PRD_DESCRIPTION")).setStretch(true);
    detail.addField({100, 0.3, 30, 4}, kQuantity).setAlignment(right);
    AddAmountField(detail, {133, 0.3, 31, 4}, QStringLiteral("IOS_VALUEUNIT"));
    AddAmountField(detail, {167, 0.3, 30, 4}, kValue);

    // Quantity and value are each summed twice, once restarting with every supplier and once over
    // the whole report, so the last page does not depend on the footers.
    const TotalReset perSupplier = TotalReset::perGroup(supplier.name());
    report.addSum(QStringLiteral("supplierQuantity"), kQuantity, perSupplier);
    report.addSum(QStringLiteral("supplierValue"), kValue, perSupplier);
    report.addSum(QStringLiteral("allQuantity"), kQuantity);
    report.addSum(QStringLiteral("allValue"), kValue);
    totals(supplier.footer(), "Total Fornecedor", QStringLiteral("supplier"));
    totals(report.summary(), "Total Geral", QStringLiteral("all"));
}
