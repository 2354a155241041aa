/*
 * Sums the stock movements of one direction per product over a period and prints them beside the
 * product's stock before and now. The inner query M does the summing and the outer one the
 * subtraction, so a product without such a movement in the period has no row. Statement binds the
 * period and direction inside M and puts the other filters outside it. The same helper declares
 * and places the totals of the class groups and of the whole report.
 */
#include "reports/SaleProductStockReport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// The ledger's quantities as the four-decimal values they were written with.
const char* const kSelect =
    "SELECT M.CODIGO, M.DESCRICAO, M.QTDE, M.ESTOQUEATUAL - M.QTDE AS ESTOQUEANTERIOR, M.ESTOQUEATUAL, "
    "M.SSP_ID, M.GRP_ID, M.SBG_ID, M.SUBGRUPO, M.GRUPO, M.SESSAO, "
    "CAST(M.SUBGRUPO || M.GRUPO || M.SESSAO AS VARCHAR(150)) AS AGRUPAMENTO, M.PRS_DC "
    "FROM (SELECT PRD.PRD_ID AS CODIGO, PRD.PRD_DESCRIPTION AS DESCRICAO, "
    "SUM(CAST(PRS.PRS_QTDE AS NUMERIC(18, 4))) AS QTDE, PRD.SSP_ID, PRD.GRP_ID, PRD.SBG_ID, "
    "SBG.SBG_DESCRIPTION AS SUBGRUPO, GRP.GRP_DESCRIPTION AS GRUPO, SSP.SSP_DESCRIPTION AS SESSAO, PRS.PRS_DC, "
    "COALESCE((SELECT SUM(CAST(S.PRS_QTDE AS NUMERIC(18, 4))) FROM PRODUCTXSTOCK S "
    "WHERE S.PRD_ID = PRD.PRD_ID AND S.PRS_STATUS = PRS.PRS_STATUS), 0) AS ESTOQUEATUAL "
    "FROM PRODUCTXSTOCK PRS "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRS.PRD_ID AND PRD.PRD_CONTROLSTOCK = 'S' "
    "INNER JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = PRD.SSP_ID AND SSP.SSP_STATUS = 'A' "
    "INNER JOIN GROUPPRODUCT GRP ON GRP.GRP_ID = PRD.GRP_ID AND GRP.SSP_ID = PRD.SSP_ID AND GRP.GRP_STATUS = 'A' "
    "INNER JOIN SUBGROUP SBG ON SBG.SBG_ID = PRD.SBG_ID AND SBG.SSP_ID = PRD.SSP_ID AND SBG.GRP_ID = PRD.GRP_ID "
    "AND SBG.SBG_STATUS = 'A' "
    "WHERE PRS.SYS_DATE BETWEEN :DATE_START AND :DATE_END AND PRS.PRS_STATUS = 'A' AND PRS.PRS_DC = :PRS_DC "
    "GROUP BY PRD.PRD_ID, PRD.PRD_DESCRIPTION, PRD.SSP_ID, PRD.GRP_ID, PRD.SBG_ID, SBG.SBG_DESCRIPTION, "
    "GRP.GRP_DESCRIPTION, SSP.SSP_DESCRIPTION, PRD.PRD_STOCKMIN, PRD.PRD_STOCKMAX, PRS.PRS_DC, PRS.PRS_STATUS) M";

// The quantities' columns, for the totals under them.
struct Quantity {
    // Name of the query column, also used as the ending of the sum's name.
    const char* field;
    double x;
    double width;
};
// The positions and widths repeat those of the three amount columns in DeclareLayout, so that a
// total stands under its column.
const Quantity kQuantities[] = {{"QTDE", 117, 24}, {"ESTOQUEANTERIOR", 143, 27}, {"ESTOQUEATUAL", 172, 25}};

// Declares a sum and places its cell in one step. The name is prefix plus field, "group" and
// "QTDE" giving "groupQTDE"; two bands need different prefixes, because their sums reset at
// different points.
void totals(Report& report, ReportBand& band, const QString& prefix, TotalReset reset)
{
    band.setHeight(6.5);
    band.addLine({117, 0.3, 197, 0.3});
    AddCaption(band, {97, 1, 18, 4.5}, QStringLiteral("Total"));
    for (const Quantity& c : kQuantities) {
        const QString name = prefix + QString::fromLatin1(c.field);
        report.addSum(name, QString::fromLatin1(c.field), reset);
        AddAmountTotal(band, {c.x, 1, c.width, 4.5}, name);
    }
}

} // namespace

SaleProductStockReport::SaleProductStockReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString SaleProductStockReport::Title() const
{
    return QStringLiteral("Saída por Produto(s) com Estoque");
}

Outcome SaleProductStockReport::Check(const ReportFilterValues& filters) const
{
    // An open end would be no period at all: asked for as the other reports ask.
    return CheckCompanyAndPeriod(filters, QStringLiteral("A Data da Venda deve ser preenchido!"));
}

std::optional<ReportStatement> SaleProductStockReport::Statement(const ReportFilterValues& f) const
{
    // The company selects the header only: movements of every company count.
    ReportStatementBuilder s(QString::fromLatin1(kSelect));
    // These placeholders stand inside M. Binding a single direction also keeps a product to one
    // row, as PRS_DC is part of M's grouping. The outer query then takes QTDE from the stock: 90
    // with a QTDE of -10 gives a previous stock of 100.
    s.bind({{QStringLiteral("DATE_START"), f.start},
            {QStringLiteral("DATE_END"), f.end},
            {QStringLiteral("PRS_DC"), f.settingOn(kMovementDebits) ? QStringLiteral("D") : QStringLiteral("C")}});
    // The conditions use M's column names, since the inner table aliases are not visible out here.
    // Filtering after the summing leaves the figures unchanged, because the four filter columns
    // are all grouping keys. The NOT NULL test drops nothing: CODIGO comes from an equality join.
    s.where(QStringLiteral("M.CODIGO IS NOT NULL"))
        .code(QStringLiteral("M.CODIGO"), QStringLiteral("PRD_ID"), f.code(ReportLookups::SelectedProduct().name))
        .code(QStringLiteral("M.SSP_ID"), QStringLiteral("SSP_ID"), f.code(ReportLookups::Section().name))
        .code(QStringLiteral("M.GRP_ID"), QStringLiteral("GRP_ID"), f.code(ReportLookups::GroupOfSection().name))
        .code(QStringLiteral("M.SBG_ID"), QStringLiteral("SBG_ID"), f.code(ReportLookups::SubGroupOfGroup().name));
    // AGRUPAMENTO comes first because it is the layout's group key: a group's rows have to be
    // adjacent, or the group would break up and repeat its header.
    return s.finish(QStringLiteral("AGRUPAMENTO, M.DESCRICAO"));
}

void SaleProductStockReport::BeforeOpen(const ReportFilterValues&)
{
    // The order must stay that of the statement's ORDER BY; a selected local index would replace
    // it.
    cdsAux->SetIndexName(QString());
}

void SaleProductStockReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    ReportGroup& group = report.addGroup({QStringLiteral("AGRUPAMENTO")}).setKeepTogether(true);
    ReportBand& header = group.header().setHeight(12);
    AddProductClassHeader(header);
    AddColumns(header, 7, report.detail().setHeight(4.5),
               {{"Produto", "DESCRICAO", 0, 95},
                {"Codigo", "CODIGO", 97, 18},
                {"Saida", "QTDE", 117, 24, true},
                {"Saldo Anterior", "ESTOQUEANTERIOR", 143, 27, true},
                {"Saldo Atual", "ESTOQUEATUAL", 172, 25, true}});
    // The footer's sums start again with each group, while the summary's run through the report:
    // groups of 10 and 5 print 10, 5 and then 15.
    totals(report, group.footer(), QStringLiteral("group"), TotalReset::perGroup(group.name()));
    totals(report, report.summary(), QStringLiteral("all"), TotalReset::report());
}
