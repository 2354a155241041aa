/*
 * Lists purchased items by supplier and works out two margins for each line from its sale price
 * and replacement cost. Statement turns the filter values into the SELECT with its bound
 * conditions and order, and DeclareLayout places the columns that print the result, so the aliases
 * of the one must match the field names of the other. The two margin cells have no field: a text
 * rule reads the row's amounts and calls SaleMargin or PurchaseMargin. Both of these go through
 * percentOf, which works on integers throughout.
 */
#include "reports/PurchasedItemsReport.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// The item's float columns are taken to four decimals, so costs and margins are exact.
#define DECIMAL(column) "CAST(" column " AS NUMERIC(15, 4))"

// SUP_NAME joins the supplier's code and name with the operation type, so one supplier's invoices
// of two types fall into different groups. The type is wrapped in COALESCE because a null operand
// would make the whole joined text null. A blank bar code gives way to the product code, and a
// replacement cost of 0 is turned into null so that the unit cost takes its place.
const char* const kSelect =
    "SELECT DVB.COP_ID, SUP.SUP_ID || ' - ' || SUP.SUP_NAME || ' [ ' || COALESCE(TPT.TPT_DESCRIPTION, '') || ' ]' AS SUP_NAME, "
    "DVB.DVB_DATE, DVB.DVB_NUMBER, DVB.DVB_SERIE, PRD.PRD_ID, "
    "COALESCE(NULLIF(TRIM(PRD.PRD_BARCODE), ''), CAST(PRD.PRD_ID AS VARCHAR(15))) || ' - ' || PRD.PRD_DESCRIPTION "
    "AS PRD_DESCRIPTION, "
    "PRD.PRD_EMBBUY, " DECIMAL("IDB.IDB_QUANTIDY") " AS IDB_QUANTIDY, " DECIMAL("IDB.IDB_VALUEUNIT") " AS IDB_VALUEUNIT, "
    "COALESCE(NULLIF(" DECIMAL("IDB.IDB_PRICEREP") ", 0), " DECIMAL("IDB.IDB_VALUEUNIT") ") AS IDB_PRICEREP, "
    "PRD.PRD_PRICESALE, PRD.PRD_BARCODE, PRD.PRD_MRGLUCRO "
    "FROM ITEMDRIVEBUY IDB "
    "INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = IDB.DVB_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVB.TPT_ID "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVB.COP_ID "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDB.PRD_ID";

#undef DECIMAL

// part / whole x 100, in cents of a per cent, worked out on the exact quotient and
// rounded once, an exact half to the even cent.
Money percentOf(Money part, Money whole)
{
    // The factor 10000 is 100 for the per cent times 100 for its two decimals, and 128 bits keep
    // the product from overflowing. The scale of the units cancels out in the division. With 5
    // over 30, 50000 / 30 gives 1666 and rest 20; twice the rest is 40, more than 30, so the
    // result is 1667, or 16.67.
    const __int128 numerator = __int128(part.units()) * 10000;
    // Must not be zero; both callers see to that before they call.
    const __int128 denominator = whole.units();
    __int128 q = numerator / denominator;
    const __int128 rest = numerator % denominator;
    const __int128 twice = 2 * (rest < 0 ? -rest : rest);
    const __int128 size = denominator < 0 ? -denominator : denominator;
    // The sign comes from the operands because q may already be 0: -2 / 3 truncates to 0 but has
    // to round to -1.
    const bool negative = (numerator < 0) != (denominator < 0);
    // Division truncates toward zero, so rounding steps away from zero. On an exact half only an
    // odd q moves: 12.5 stays 12, 13.5 becomes 14.
    if (twice > size || (twice == size && q % 2 != 0))
        q += negative ? -1 : 1;
    return Money::fromScaled(std::int64_t(q), 2);
}

} // namespace

Money SaleMargin(Money salePrice, Money replacementCost)
{
    if (salePrice.isZero())
        return Money();
    // A price of 10.00 with a cost of 8.00 gives 2 / 10, or 20.00; PurchaseMargin gives 2 / 8, or
    // 25.00, for the same line.
    return percentOf(salePrice - replacementCost, salePrice);
}

Money PurchaseMargin(Money salePrice, Money replacementCost)
{
    // With a cost of 0 and a price of 10.00 this is 10 / 1, which prints as 1000.00.
    return percentOf(salePrice - replacementCost, replacementCost.isZero() ? Money::fromInt(1) : replacementCost);
}

PurchasedItemsReport::PurchasedItemsReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

Outcome PurchasedItemsReport::Check(const ReportFilterValues& filters) const
{
    return CheckCompanyAndPeriod(filters, QStringLiteral("A Data da Emissão deve ser preenchido!"));
}

std::optional<ReportStatement> PurchasedItemsReport::Statement(const ReportFilterValues& f) const
{
    ReportStatementBuilder s(QString::fromLatin1(kSelect));
    // An invoice with a null status must stay in the list, and a bare <> against null would drop
    // it, hence the COALESCE. Any option other than EmissionDate filters on the delivery date, and
    // BETWEEN takes in both end dates.
    s.where(QStringLiteral("DVB.SUP_ID <> 999999"))
        .where(QStringLiteral("COALESCE(DVB.DVB_STATUS, '') <> 'I'"))
        .where((f.option == EmissionDate ? QStringLiteral("DVB.DVB_DATE") : QStringLiteral("DVB.DVB_DATEDELIVERY"))
                   + QStringLiteral(" BETWEEN :DATE_START AND :DATE_END"),
               {{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}})
        .code(QStringLiteral("DVB.COP_ID"), QStringLiteral("COP_ID"), f.company)
        .code(QStringLiteral("SUP.SUP_ID"), QStringLiteral("SUP_ID"), f.code(ReportLookups::Supplier().name))
        .code(QStringLiteral("PRD.PRD_ID"), QStringLiteral("PRD_ID"), f.code(ReportLookups::PurchasedProduct().name));
    // The 2 is the position of SUP_NAME in the SELECT, so a column put before it would change the
    // order. It keeps invoices that share a number together by supplier.
    return s.finish(QStringLiteral("DVB.DVB_NUMBER, 2, DVB.DVB_DATE, IDB.IDB_ID"));
}

void PurchasedItemsReport::DeclareLayout(Report& report, const ReportFilterValues& f)
{
    // The period without its "Período: ".
    const QString period = DisplayFormat::DateText(f.start) + QStringLiteral(" à ") + DisplayFormat::DateText(f.end);
    // The rule holds its own copy of the text, as the local ends with this call.
    if (ReportElement* e = report.findElement(QStringLiteral("ppPeriod")))
        e->setTextRule([period](const ReportContext&) { return period; });

    ReportGroup& supplier = report.addGroup({QStringLiteral("SUP_NAME")}).setKeepTogether(true);
    ReportBand& header = supplier.header().setHeight(12);
    AddCaption(header, {0, 1, 20, 4.5}, QStringLiteral("Fornecedor"));
    header.addField({21, 1, 176, 4.5}, QStringLiteral("SUP_NAME")).setFont(ReportBoldFont());
    // The cells come back in the order of this list, and the two entries with a null field get
    // their text rules below.
    const QList<ReportElement*> cells = AddColumns(header, 7, report.detail().setHeight(4.5),
                                                   {{"Nota", "DVB_NUMBER", 0, 11},
                                                    {"Data", "DVB_DATE", 12, 17},
                                                    {"Produto", "PRD_DESCRIPTION", 30, 50, false, true},
                                                    {"Und", "PRD_EMBBUY", 81, 7},
                                                    {"Qtde", "IDB_QUANTIDY", 89, 11, true},
                                                    {"Custo", "IDB_VALUEUNIT", 101, 12, true},
                                                    {"C. Rep", "IDB_PRICEREP", 114, 12, true},
                                                    {"Pr Venda", "PRD_PRICESALE", 127, 15, true},
                                                    {"Mg. Venda", nullptr, 143, 17, true},
                                                    {"Mg Compra", nullptr, 161, 19, true},
                                                    {"Mg Cad", "PRD_MRGLUCRO", 181, 16, true}});
    // The margins from the line's sale price and replacement cost.
    const auto margin = [](Money (*rule)(Money, Money)) {
        // Reads the current row each time the cell prints; ReportAmount turns a null price or cost
        // into zero, which both margin functions handle.
        return [rule](const ReportContext& c) {
            return ReportMoneyText(rule(ReportAmount(c.value(QStringLiteral("PRD_PRICESALE"))),
                                        ReportAmount(c.value(QStringLiteral("IDB_PRICEREP")))));
        };
    };
    // Indexes count from 0 in the column list above, so a column added before "Mg. Venda" shifts
    // both.
    cells[8]->setTextRule(margin(SaleMargin));
    cells[9]->setTextRule(margin(PurchaseMargin));
    supplier.footer().setHeight(2).addLine({0, 1, 197, 1});
}
