#include "reports/InventoryReport.h"

#include "core/search/SearchStatement.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/Report.h"
#include "reports/ProductDescription.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

#include <algorithm>

namespace {

// A ledger row's quantity as the four-decimal value the back office wrote it with:
// summed so, +0,3 -0,1 -0,2 is exactly nothing, where the floats would leave a trace.
#define QTY(row) "CAST(" row ".PRS_QTDE AS NUMERIC(18, 4))"

const char* const kPriceColumns[] = {"PRP_PRICECUST", "PRP_CUSTMER", "PRP_PRICEREP"};

// The date condition on the ledger row aliased `row`.
QString dateCondition(const QString& row, bool afterDate)
{
    return row + (afterDate ? QStringLiteral(".SYS_DATE >= :INV_DATE") : QStringLiteral(".SYS_DATE <= :INV_DATE"));
}

// The products with a stock row of the date that belongs to a document of the
// company, with their stock of the date over every company (the current position).
// One pass over the ledger, its documents found by their keys.
QString ledgerProducts(bool afterDate)
{
    return QStringLiteral(
               "SELECT PRS.PRD_ID, SUM(" QTY("PRS") ") AS ESTOQUE "
               "FROM PRODUCTXSTOCK PRS "
               "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = PRS.ODS_ID "
               "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = PRS.ODB_ID "
               "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = PRS.DVS_ID "
               "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRS.DVB_ID "
               "LEFT JOIN POINTSALE POS ON POS.POS_ID = PRS.POS_ID AND POS.PST_ID = PRS.PST_ID "
               "WHERE PRS.PRS_STATUS = 'A' AND %1 "
               "GROUP BY PRS.PRD_ID "
               "HAVING MAX(CASE WHEN :COP_ID IN (ODS.COP_ID, ODB.COP_ID, DVS.COP_ID, DVB.COP_ID, POS.COP_ID) "
               "THEN 1 ELSE 0 END) = 1")
        .arg(dateCondition(QStringLiteral("PRS"), afterDate));
}

// The stock the fiscal documents account for: the product's purchase-invoice rows
// of the date (not adjustments) that a sales-invoice or counter-sale row of the same
// product on or after them follows, plus the rows of its sales orders that an active
// invoice link names, once per item line of the product in the order; 0 without
// such purchase rows (a missing sum of them leaves the whole sum missing).
QString invoiceStock(bool afterDate)
{
    return QStringLiteral(
               "COALESCE((SELECT SUM(" QTY("P") ") FROM PRODUCTXSTOCK P "
               "WHERE P.PRD_ID = PRD.PRD_ID AND P.PRS_STATUS = 'A' AND %1 AND P.DVB_ID IS NOT NULL "
               "AND P.PRS_TYPEADJUST IS NULL AND EXISTS (SELECT 1 FROM PRODUCTXSTOCK S WHERE S.PRD_ID = P.PRD_ID "
               "AND S.SYS_DATE >= P.SYS_DATE AND %2 AND (S.DVS_ID IS NOT NULL OR S.POS_ID IS NOT NULL))) "
               "+ COALESCE((SELECT SUM(" QTY("O") ") FROM PRODUCTXSTOCK O "
               "INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = O.ODS_ID AND ODS.ODS_STATUS IS DISTINCT FROM 'I' "
               "INNER JOIN ITEMORDERSALE IOS ON IOS.ODS_ID = O.ODS_ID AND IOS.PRD_ID = O.PRD_ID "
               "WHERE O.PRD_ID = PRD.PRD_ID AND EXISTS (SELECT 1 FROM DRIVESALEXORDERXPOINT DOP "
               "WHERE DOP.ODS_ID = O.ODS_ID AND DOP.DOP_STATUS = 'A')), 0), 0)")
        .arg(dateCondition(QStringLiteral("P"), afterDate), dateCondition(QStringLiteral("S"), afterDate));
}

// The product's latest price of the column: among its price rows that are not void
// and not of the stock-adjustment supplier, the value whose latest row is the most
// recent. Empty without such rows.
QString latestPrice(const char* column)
{
    return QStringLiteral("(SELECT FIRST 1 PRP.%1 FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = PRD.PRD_ID "
                          "AND PRP.PRP_STATUS IS DISTINCT FROM 'I' AND PRP.SUP_ID IS DISTINCT FROM 999999 "
                          "GROUP BY PRP.%1 ORDER BY MAX(PRP.SYS_DATE) DESC, MAX(PRP.PRP_ID) DESC)")
        .arg(QLatin1String(column));
}

QString selectText(const ReportFilterValues& f, bool withReference)
{
    const bool afterDate = f.settingOn(kInventoryAfterDate);
    const int price = std::clamp(f.settingIndex(kInventoryPrice), 0, 2);
    const QString stock = f.option == InventoryReport::StockByInvoices ? invoiceStock(afterDate) : QStringLiteral("K.ESTOQUE");
    return QStringLiteral(
               "SELECT CAST(I.ESTOQUE AS DECIMAL(10, 2)) AS ESTOQUE, I.CODIGO, I.DESCRICAO, I.BARCODE, I.EMBALAGEM, "
               "CAST(I.PRECOCOMPRA AS DECIMAL(10, 2)) AS PRECOCOMPRA, CAST(I.PRECOVENDA AS DECIMAL(10, 2)) AS PRECOVENDA, "
               "I.SUBGRUPO, I.GRUPO, I.SESSAO, "
               // A product without a price row is valued at nothing.
               "CAST(CAST(COALESCE(I.PRECOCOMPRA, 0) AS NUMERIC(18, 4)) * I.ESTOQUE AS DECIMAL(10, 2)) AS TOTALCOMPRA, "
               "CAST(I.PRECOVENDA * I.ESTOQUE AS DECIMAL(10, 2)) AS TOTALVENDA, "
               "CAST(I.SESSAO || I.GRUPO || I.SUBGRUPO AS VARCHAR(150)) AS AGRUPAMENTO, "
               "I.PRD_ID, I.SSP_ID, I.GRP_ID, I.SBG_ID, I.PRD_STATUS, I.COP_ID, I.STOCKMIN, I.STOCKMAX, I.PRD_CODFISCAL "
               "FROM (SELECT %1 AS ESTOQUE, PRD.PRD_ID AS CODIGO, CAST(%2 AS VARCHAR(83)) AS DESCRICAO, "
               "CAST(PRD.PRD_BARCODE AS VARCHAR(15)) AS BARCODE, CAST(PRD.PRD_EMBSALE AS VARCHAR(3)) AS EMBALAGEM, "
               "%3 AS PRECOCOMPRA, COALESCE(PRD.PRD_PRICESALE, 0) AS PRECOVENDA, "
               "CAST(SBG.SBG_DESCRIPTION AS VARCHAR(50)) AS SUBGRUPO, CAST(GRP.GRP_DESCRIPTION AS VARCHAR(50)) AS GRUPO, "
               "CAST(SSP.SSP_DESCRIPTION AS VARCHAR(50)) AS SESSAO, PRD.PRD_ID, PRD.SSP_ID, PRD.GRP_ID, PRD.SBG_ID, "
               "CAST(PRD.PRD_STATUS AS CHAR(1)) AS PRD_STATUS, COP.COP_ID, PRD.PRD_STOCKMIN AS STOCKMIN, "
               "PRD.PRD_STOCKMAX AS STOCKMAX, PRD.PRD_MARK AS MARCA, PRD.PRD_CODFISCAL "
               "FROM (%4) K "
               "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = K.PRD_ID AND PRD.PRD_CONTROLSTOCK = 'S' "
               "INNER JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = PRD.SSP_ID AND SSP.SSP_STATUS = 'A' "
               "INNER JOIN GROUPPRODUCT GRP ON GRP.GRP_ID = PRD.GRP_ID AND GRP.SSP_ID = PRD.SSP_ID AND GRP.GRP_STATUS = 'A' "
               "INNER JOIN SUBGROUP SBG ON SBG.SBG_ID = PRD.SBG_ID AND SBG.SSP_ID = PRD.SSP_ID AND SBG.GRP_ID = PRD.GRP_ID "
               "AND SBG.SBG_STATUS = 'A' "
               "INNER JOIN COMPANY COP ON COP.COP_ID = :COP_ID "
               "WHERE PRD.PRD_STATUS IS DISTINCT FROM 'I') I")
        .arg(stock, ProductDescriptionSql(withReference), latestPrice(kPriceColumns[price]), ledgerProducts(afterDate));
}

#undef QTY

constexpr double kStockX = 70;
constexpr double kBoughtX = 103;
constexpr double kSoldX = 141;

// The columns of both layouts, left to right, their code column showing `codeField`.
void columns(ReportBand& header, double headingY, Report& report, const char* codeField)
{
    AddColumns(header, headingY, report.detail().setHeight(4.5),
               {{"Código", codeField, 0, 12},
                {"Descrição", "DESCRICAO", 13, 48, false, true},
                {"Emb", "EMBALAGEM", 62, 7},
                {"Estoque", "ESTOQUE", kStockX, 15, true},
                {"Pr Compra", "PRECOCOMPRA", 86, 16, true},
                {"Total Compra", "TOTALCOMPRA", kBoughtX, 21, true},
                {"Pr Venda", "PRECOVENDA", 125, 15, true},
                {" Total Venda   ", "TOTALVENDA", kSoldX, 23, true},
                {"Minimo", "STOCKMIN", 165, 15, true},
                {"Máximo", "STOCKMAX", 181, 16, true}});
}

// "Total ..." with the sums of the stock and of both values.
void totals(Report& report, ReportBand& band, const char* caption, const QString& prefix, TotalReset reset)
{
    report.addSum(prefix + QStringLiteral("Stock"), QStringLiteral("ESTOQUE"), reset);
    report.addSum(prefix + QStringLiteral("Bought"), QStringLiteral("TOTALCOMPRA"), reset);
    report.addSum(prefix + QStringLiteral("Sold"), QStringLiteral("TOTALVENDA"), reset);
    band.setHeight(6.5);
    band.addLine({0, 0.3, 197, 0.3});
    AddCaption(band, {13, 1, 48, 4.5}, QString::fromUtf8(caption));
    AddAmountTotal(band, {kStockX, 1, 15, 4.5}, prefix + QStringLiteral("Stock"));
    AddAmountTotal(band, {kBoughtX, 1, 21, 4.5}, prefix + QStringLiteral("Bought"));
    AddAmountTotal(band, {kSoldX, 1, 23, 4.5}, prefix + QStringLiteral("Sold"));
}

const QString kGroupedIndex = QStringLiteral("DTD");
const QString kAlphabeticalIndex = QStringLiteral("DESCRICAO");

} // namespace

InventoryReport::InventoryReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString InventoryReport::Name() const
{
    return m_alphabetical ? QStringLiteral("ppRptOrdemAlfab") : QStringLiteral("ppRptTemp");
}

QString InventoryReport::Title() const
{
    return QStringLiteral("Inventário de Produtos");
}

Outcome InventoryReport::Check(const ReportFilterValues& filters) const
{
    if (!filters.has(kCompanyField))
        return Outcome::Refusal(kCompanyField, QStringLiteral("A empresa deve ser preenchido!"));
    if (!filters.start.isValid())
        return Outcome::Refusal(kStartDateField, QStringLiteral("A Data do Inventário deve ser preenchido!"));
    return Outcome::Success();
}

Outcome InventoryReport::Prepare(const ReportFilterValues& filters)
{
    m_alphabetical = filters.settingOn(kInventoryAlphabetical);
    m_showsReference = ShowsSupplierReference(connection(), filters.company.trimmed());
    return Outcome::Success();
}

QString InventoryReport::PeriodLabel(const ReportFilterValues& filters) const
{
    return QStringLiteral("Data Inventário: ") + DisplayFormat::DateText(filters.start);
}

std::optional<ReportStatement> InventoryReport::Statement(const ReportFilterValues& f) const
{
    const std::optional<int> company = ReportCode(f.company);
    if (!company)
        return std::nullopt;
    ReportStatementBuilder s(selectText(f, m_showsReference));
    s.bind({{QStringLiteral("COP_ID"), *company}, {QStringLiteral("INV_DATE"), f.start}});
    s.where(f.settingOn(kInventoryNegative) ? QStringLiteral("I.ESTOQUE < -0.001") : QStringLiteral("I.ESTOQUE > 0"));
    const QString brand = f.settingText(kInventoryBrand).trimmed();
    if (!brand.isEmpty()) {
        // Bound as a text of its own length, so a long brand finds nothing instead of failing.
        const QString pattern = QStringLiteral("%") + LikeLiteral(brand) + QStringLiteral("%");
        s.where(QStringLiteral("I.MARCA LIKE CAST(:MARCA AS VARCHAR(%1)) ESCAPE '\\'").arg(pattern.size()),
                {{QStringLiteral("MARCA"), pattern}});
    }
    s.code(QStringLiteral("I.PRD_ID"), QStringLiteral("PRD_ID"), f.code(ReportLookups::Product().name))
        .code(QStringLiteral("I.SSP_ID"), QStringLiteral("SSP_ID"), f.code(ReportLookups::Section().name))
        .code(QStringLiteral("I.GRP_ID"), QStringLiteral("GRP_ID"), f.code(ReportLookups::GroupOfSection().name))
        .code(QStringLiteral("I.SBG_ID"), QStringLiteral("SBG_ID"), f.code(ReportLookups::SubGroupOfGroup().name));
    return s.finish(f.settingOn(kInventoryAlphabetical) ? QStringLiteral("I.DESCRICAO") : QStringLiteral("AGRUPAMENTO"));
}

void InventoryReport::BeforeOpen(const ReportFilterValues&)
{
    cdsAux->SetIndexName(QString());
    for (const QString& index : {kGroupedIndex, kAlphabeticalIndex})
        if (cdsAux->IndexNames().contains(index))
            cdsAux->DeleteIndex(index);
}

void InventoryReport::AfterOpen(const ReportFilterValues& f)
{
    const bool alphabetical = f.settingOn(kInventoryAlphabetical);
    const QString index = alphabetical ? kAlphabeticalIndex : kGroupedIndex;
    cdsAux->AddIndex(index, alphabetical ? QStringLiteral("DESCRICAO") : QStringLiteral("AGRUPAMENTO"), IndexOption::CaseInsensitive);
    cdsAux->SetIndexName(index);
}

void InventoryReport::DeclareLayout(Report& report, const ReportFilterValues& f)
{
    if (f.settingOn(kInventoryAlphabetical)) {
        ReportBand& header = report.pageHeader();
        header.setHeight(header.height() + 6);
        columns(header, header.height() - 5.5, report, "CODIGO");
        totals(report, report.summary(), "Total", QStringLiteral("all"), TotalReset::report());
        return;
    }
    ReportGroup& group = report.addGroup({QStringLiteral("AGRUPAMENTO")}).setKeepTogether(true);
    ReportBand& header = group.header().setHeight(12);
    AddProductClassHeader(header);
    columns(header, 7, report, f.settingOn(kInventoryFiscalCode) ? "PRD_CODFISCAL" : "CODIGO");
    totals(report, group.footer(), "Total Sessão", QStringLiteral("group"), TotalReset::perGroup(group.name()));
    totals(report, report.summary(), "Total", QStringLiteral("all"), TotalReset::report());
}
