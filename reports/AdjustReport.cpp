/*
 * Builds the stock adjustment listing from one SQL statement and a banded layout that relies on
 * that statement's order. Prepare finds out whether the company's products show the supplier
 * reference and keeps the answer in m_showsReference; Statement words the description by it, so
 * Prepare has to run first. Statement puts two selections of ledger rows together, filters and
 * sums them, and sorts by day. DeclareLayout breaks on that day and totals the quantity per day
 * and overall.
 */
#include "reports/AdjustReport.h"

#include "platform/report/Report.h"
#include "reports/ProductDescription.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// One selection per kind of adjustment document; their rows are put together before
// they are summed, so two equal lines of the two kinds add up instead of one of them
// being dropped as a duplicate.
QString adjustmentRows(const QString& description, const char* document, const char* key)
{
    // The casts give both halves of the union the same column types. %2 and %3 go in as SQL text,
    // so they must be fixed names from this code, and the key column must exist in both
    // PRODUCTXSTOCK and the document table. The left join keeps a document without a user, with an
    // empty name; BETWEEN includes both end dates.
    return QStringLiteral("SELECT PRD.PRD_CODFISCAL, PRD.PRD_BARCODE, CAST(%1 AS VARCHAR(83)) AS PRD_DESCRIPTION, PDS.PRS_DC, "
                          "CAST(PDS.PRS_QTDE AS NUMERIC(18, 4)) AS PRS_QTDE, PDS.SYS_DATE, PDS.PRS_TYPEADJUST, PRD.PRD_ID, "
                          "USU.USU_NAME "
                          "FROM PRODUCTXSTOCK PDS "
                          "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID "
                          "INNER JOIN %2 DOC ON DOC.%3 = PDS.%3 "
                          "LEFT JOIN USERS USU ON USU.USU_ID = DOC.USU_ID "
                          "WHERE DOC.TPT_ID = 999999 AND DOC.COP_ID = :COP_ID AND PDS.SYS_DATE BETWEEN :DATE_START AND :DATE_END")
        .arg(description, QLatin1String(document), QLatin1String(key));
}

// Left edge of the quantity column, shared by the column, the rule above the day's total and both
// totals, so that they stay aligned when it moves.
constexpr double kQuantityX = 137;

} // namespace

AdjustReport::AdjustReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString AdjustReport::Title() const
{
    return QStringLiteral("Ajuste de Produto(s)Estoque");
}

Outcome AdjustReport::Prepare(const ReportFilterValues& filters)
{
    m_showsReference = ShowsSupplierReference(connection(), filters.company.trimmed());
    return Outcome::Success();
}

std::optional<ReportStatement> AdjustReport::Statement(const ReportFilterValues& f) const
{
    const QString description = ProductDescriptionSql(m_showsReference);
    ReportStatementBuilder s(QStringLiteral("SELECT A.PRD_CODFISCAL, A.PRD_BARCODE, A.PRD_DESCRIPTION, A.PRS_DC, "
                                            "SUM(A.PRS_QTDE) AS PRS_QTDE, A.SYS_DATE, A.PRS_TYPEADJUST, A.PRD_ID, A.USU_NAME "
                                            "FROM (")
                             + adjustmentRows(description, "DRIVEBUY", "DVB_ID") + QStringLiteral(" UNION ALL ")
                             + adjustmentRows(description, "ORDERSALE", "ODS_ID") + QStringLiteral(") A"));
    const std::optional<int> company = ReportCode(f.company);
    // Without a usable company code there is no statement at all, rather than one that runs across
    // companies.
    if (!company)
        return std::nullopt;
    // Each name is bound once, though it stands in both halves of the union.
    s.bind({{QStringLiteral("COP_ID"), *company}, {QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}});
    // Any option other than Debit selects credits.
    s.where(QStringLiteral("A.PRS_DC = :PRS_DC"),
            {{QStringLiteral("PRS_DC"), f.option == Debit ? QStringLiteral("D") : QStringLiteral("C")}})
        .code(QStringLiteral("A.PRD_ID"), QStringLiteral("PRD_ID"), f.code(ReportLookups::Product().name));
    const std::optional<ReportStatement> statement = s.finish();
    if (!statement)
        return std::nullopt;
    // GROUP BY has to follow the WHERE conditions, so it is added only once the builder has
    // finished them. Lines of 2 and 3 that agree in all grouped columns come out as one line of 5.
    ReportStatement grouped = *statement;
    grouped.sql += QStringLiteral(" GROUP BY A.PRD_CODFISCAL, A.PRD_ID, A.PRD_BARCODE, A.PRD_DESCRIPTION, A.PRS_DC, A.SYS_DATE, "
                                  "A.PRS_TYPEADJUST, A.USU_NAME ORDER BY A.SYS_DATE, A.PRD_DESCRIPTION, A.PRD_ID, A.PRS_TYPEADJUST, A.USU_NAME");
    return grouped;
}

void AdjustReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    // A group breaks when SYS_DATE changes, so the statement must sort by it first; otherwise one
    // day would be split into several groups.
    ReportGroup& day = report.addGroup({QStringLiteral("SYS_DATE")}).setKeepTogether(true);
    ReportBand& header = day.header().setHeight(12);
    AddCaption(header, {0, 1, 12, 4.5}, QStringLiteral("Data"));
    header.addField({13, 1, 30, 4.5}, QStringLiteral("SYS_DATE")).setFont(ReportBoldFont());
    AddColumns(header, 7, report.detail().setHeight(4.5),
               {{"Código", "PRD_CODFISCAL", 0, 20},
                {"EAN", "PRD_BARCODE", 21, 25},
                {"Descrição", "PRD_DESCRIPTION", 47, 70, false, true},
                {"Tipo Ajuste", "PRS_DC", 118, 18},
                {"Quantidade", "PRS_QTDE", kQuantityX, 20, true},
                {"Usuário", "USU_NAME", 159, 38, false, true}});
    // dayTotal starts again with each day group, while allTotal runs through the whole report. The
    // totals below find both by these names.
    report.addSum(QStringLiteral("dayTotal"), QStringLiteral("PRS_QTDE"), TotalReset::perGroup(day.name()));
    report.addSum(QStringLiteral("allTotal"), QStringLiteral("PRS_QTDE"));
    ReportBand& footer = day.footer().setHeight(6.5);
    footer.addLine({kQuantityX, 0.3, kQuantityX + 20, 0.3});
    AddCaption(footer, {95, 1, 18, 4.5}, QStringLiteral("Total"));
    footer.addField({113, 1, 22, 4.5}, QStringLiteral("SYS_DATE")).setFont(ReportBoldFont());
    AddAmountTotal(footer, {kQuantityX, 1, 20, 4.5}, QStringLiteral("dayTotal"));
    ReportBand& summary = report.summary().setHeight(7);
    // The rule spans the full table: the last column starts at 159 and is 38 wide, which ends at
    // 197.
    summary.addLine({0, 0.5, 197, 0.5});
    AddCaption(summary, {95, 1.5, 18, 4.5}, QStringLiteral("Total"));
    AddAmountTotal(summary, {kQuantityX, 1.5, 20, 4.5}, QStringLiteral("allTotal"));
}
