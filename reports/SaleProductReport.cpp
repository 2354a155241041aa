/*
 * Lists products from a stored procedure, sorts them on the client and prints margin and markup,
 * both worked out here from sales value and cost. Prepare has to run before the query, so that the
 * procedure reads refreshed discounts. BeforeOpen clears the sort indexes and AfterOpen builds the
 * chosen one on the loaded rows. The line figures use the current row, the summary figures the
 * report's sums, and the two follow different rules for zero.
 */
#include "reports/SaleProductReport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/Report.h"
#include "reports/OrderDiscounts.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// Statement gives a value to all seven parameters, under these same names without the colon.
const char* const kStatement =
    "SELECT * FROM SP_SAIDAPRODLUCRO(:P_SYS_DATE, :P_SYS_DATE1, :P_PRD_ID, :P_SSP_ID, :P_GRP_ID, :P_SBG_ID, :P_COP_ID)";

const QString kSummaryMarkupFormat = QStringLiteral("0.00");

// (sale - cost) / cost x 100; the divisor is never 0 here.
Money margin(Money sale, Money cost)
{
    // Multiplying first leaves the division as the last step: sale 150 and cost 120 give 3000 /
    // 120 = 25. LineMargin returns early on a zero cost and SummaryMargin passes it through orOne,
    // which keeps the divisor from being 0.
    return ((sale - cost) * 100).div(cost, Rounding::HalfEven);
}

// Replaces an exact zero only; negative amounts pass unchanged.
Money orOne(Money v)
{
    return v.isZero() ? Money::fromInt(1) : v;
}

// Where the totals go under the columns, in millimetres from the left margin.
QRectF cell(double x, double width)
{
    return {x, 1.5, width, 4};
}
constexpr double kHeadingsTop = 20.5;

} // namespace

const QList<QPair<QString, QString>>& SaleProductOrders()
{
    // Built on the first call and kept for the program's run. The setting stores a position, so
    // reordering the entries changes what a stored setting means. The second text is both the
    // procedure's column and the name of the index on it.
    static const QList<QPair<QString, QString>> orders = {
        {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO")},   {QStringLiteral("Quantidade"), QStringLiteral("QTDE")},
        {QStringLiteral("Valor Total"), QStringLiteral("VLRTOT")},    {QStringLiteral("Media Venda"), QStringLiteral("MEDIAVENDA")},
        {QStringLiteral("Total Custo"), QStringLiteral("TOTCUSTO")},  {QStringLiteral("Media Custo"), QStringLiteral("MEDIACUSTO")},
        {QStringLiteral("Margem"), QStringLiteral("MARGEN")},         {QStringLiteral("Lucro Real"), QStringLiteral("LUCROREAL")},
    };
    return orders;
}

// A loss prints as a negative margin: sale 80 and cost 100 give -20. A sale of 0 is not raised to
// 1 here, so with a cost it gives -100.
QString LineMargin(Money sale, Money cost)
{
    // Without a cost there is nothing to divide by: decided here, not by an error.
    if (cost.isZero())
        return QStringLiteral("0");
    return ReportMoneyText(margin(sale, cost));
}

// Sale 150 and cost 120 give 1.25; sale 30 without a cost gives 30 / 1 = 30; two zeros give 1.
QString LineMarkup(Money sale, Money cost)
{
    return ReportMoneyText(orOne(sale).div(orOne(cost), Rounding::HalfEven));
}

// Differs from LineMargin when an amount is 0: sale 50 without a cost gives (50 - 1) x 100 / 1 =
// 4900 here and "0" there.
QString SummaryMargin(Money sale, Money cost)
{
    return ReportMoneyText(margin(orOne(sale), orOne(cost)));
}

QString SummaryMarkup(Money sale, Money cost)
{
    return DisplayFormat::FormatMoney(kSummaryMarkupFormat, orOne(sale).div(orOne(cost), Rounding::HalfEven));
}

SaleProductReport::SaleProductReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString SaleProductReport::Title() const
{
    return QStringLiteral("Saída por Produto(s)");
}

Outcome SaleProductReport::Prepare(const ReportFilterValues& filters)
{
    return SyncOrderDiscounts(connection(), filters.company.trimmed());
}

// Returns no statement when the company, or a filter that was filled in, does not read as a code.
// Turning such text into 0 would lift the filter and list far more than was asked for.
std::optional<ReportStatement> SaleProductReport::Statement(const ReportFilterValues& f) const
{
    const std::optional<int> company = ReportCode(f.company);
    if (!company)
        return std::nullopt;
    ReportStatement s{QString::fromLatin1(kStatement),
                      {{QStringLiteral("P_SYS_DATE"), f.start}, {QStringLiteral("P_SYS_DATE1"), f.end},
                       {QStringLiteral("P_COP_ID"), *company}}};
    // An empty filter is 0, which the procedure reads as none.
    const QPair<const char*, QString> filters[] = {
        {"P_PRD_ID", ReportLookups::Product().name},
        {"P_SSP_ID", ReportLookups::Section().name},
        {"P_GRP_ID", ReportLookups::Group().name},
        {"P_SBG_ID", ReportLookups::SubGroup().name},
    };
    for (const auto& [param, field] : filters) {
        int code = 0;
        if (f.has(field)) {
            const std::optional<int> typed = ReportCode(f.code(field));
            if (!typed)
                return std::nullopt;
            code = *typed;
        }
        // Inserted even when 0, because the call names the parameter in any case.
        s.params.insert(QString::fromLatin1(param), code);
    }
    return s;
}

void SaleProductReport::BeforeOpen(const ReportFilterValues&)
{
    // The active index is deselected before it may be deleted. All the sort names are tried, since
    // the setting can have changed since the index was made.
    cdsAux->SetIndexName(QString());
    for (const auto& order : SaleProductOrders())
        if (cdsAux->IndexNames().contains(order.second))
            cdsAux->DeleteIndex(order.second);
}

void SaleProductReport::AfterOpen(const ReportFilterValues& f)
{
    // A position outside the list falls back to the first entry, DESCRICAO. value() returns a copy
    // of the pair, which the reference to its member keeps alive until the end of the method.
    const QString& column = SaleProductOrders().value(f.settingIndex(kSaleProductOrder), SaleProductOrders().first()).second;
    cdsAux->AddIndex(column, column, IndexOption::CaseInsensitive);
    cdsAux->SetIndexName(column);
}

void SaleProductReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    ReportBand& header = report.pageHeader();
    header.setHeight(kHeadingsTop + 5.5);
    // The last two columns are worked out while printing.
    const QList<ReportElement*> cells = AddColumns(header, kHeadingsTop, report.detail().setHeight(4.5),
                                                   {{"Código", "CODIGO", 0, 24},
                                                    {"Descrição", "DESCRICAO", 26, 44, false, true},
                                                    {"Qtde", "QTDE", 71, 14, true},
                                                    {"Total Custo", "TOTCUSTO", 86, 18, true},
                                                    {"M. Custo", "MEDIACUSTO", 105, 14, true},
                                                    {"Total venda", "VLRTOT", 120, 18, true},
                                                    {"M. Venda", "MEDIAVENDA", 139, 14, true},
                                                    {"Lucro", "LUCROREAL", 154, 15, true},
                                                    {"Margem", nullptr, 170, 14, true},
                                                    {"Markup", nullptr, 185, 12, true}});
    const auto money = [](const ReportContext& c, const char* field) { return ReportAmount(c.value(QString::fromLatin1(field))); };
    // cells follows the order of the list above, so 8 and 9 are "Margem" and "Markup"; a column
    // inserted before them shifts both. The helper is captured by value because the rule runs
    // during printing, after this method has returned.
    cells[8]->setName(QStringLiteral("ppMargin")).setTextRule([money](const ReportContext& c) {
        return LineMargin(money(c, "VLRTOT"), money(c, "TOTCUSTO"));
    });
    cells[9]->setName(QStringLiteral("ppMarkup")).setTextRule([money](const ReportContext& c) {
        return LineMarkup(money(c, "VLRTOT"), money(c, "TOTCUSTO"));
    });

    // The sums carry their field's name, which the summary cells and rules use to find them. The
    // two average columns are left out, as adding averages has no meaning.
    for (const char* field : {"QTDE", "TOTCUSTO", "VLRTOT", "LUCROREAL"})
        report.addSum(QString::fromLatin1(field), QString::fromLatin1(field));
    ReportBand& summary = report.summary().setHeight(7);
    summary.addLine({0, 0.5, 197, 0.5});
    AddCaption(summary, cell(26, 44), QStringLiteral("Total"));
    AddAmountTotal(summary, cell(71, 14), QStringLiteral("QTDE"));
    AddAmountTotal(summary, cell(86, 18), QStringLiteral("TOTCUSTO"));
    AddAmountTotal(summary, cell(120, 18), QStringLiteral("VLRTOT"));
    AddAmountTotal(summary, cell(154, 15), QStringLiteral("LUCROREAL"));
    // Margins of lines are not averaged: 300 against 200 (50) and 100 against 50 (100) total 400
    // against 250, which gives 60 and not 75.
    const auto total = [](const ReportContext& c, const char* name) { return ReportAmount(c.total(QString::fromLatin1(name))); };
    summary.addLabel(cell(170, 14), QString())
        .setName(QStringLiteral("ppTotalMargin"))
        .setFont(ReportBoldFont())
        .setAlignment(Qt::AlignRight | Qt::AlignTop)
        .setTextRule([total](const ReportContext& c) { return SummaryMargin(total(c, "VLRTOT"), total(c, "TOTCUSTO")); });
    summary.addLabel(cell(185, 12), QString())
        .setName(QStringLiteral("ppTotalMarkup"))
        .setFont(ReportBoldFont())
        .setAlignment(Qt::AlignRight | Qt::AlignTop)
        .setTextRule([total](const ReportContext& c) { return SummaryMarkup(total(c, "VLRTOT"), total(c, "TOTCUSTO")); });
}
