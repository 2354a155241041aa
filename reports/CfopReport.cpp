/*
 * Supplies the queries and the page layout for the totals of outgoing items by CFOP, and
 * PrintFixedReport drives them in a fixed order. Statement narrows the main query to the chosen
 * company and, if one was typed, to one CFOP. BeforeOpen drops the previous print's revenue, and
 * AfterOpen runs the separate revenue query into cdsTotalizador once the main rows are there.
 * DeclareLayout then groups the rows by kind of document and reads cdsTotalizador through text
 * rules, so the state of that dataset decides whether the revenue appears.
 */
#include "reports/CfopReport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// The items of counter sales with the CFOP of their product's fiscal figure for
// counter sales (finality 17). A figure with several such rules gives each item one:
// the sale's company's first, else the figure's first, so no item counts twice.
#define COUNTER_ITEMS                                                                                                    \
    "FROM ITEMPOINTSALE IPS "                                                                                             \
    "INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "                                    \
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "                                                                  \
    "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "                                                           \
    "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.IFG_ID = (SELECT FIRST 1 I.IFG_ID FROM ITEMFIGUREAUDITING I "               \
    "WHERE I.FGA_ID = FGA.FGA_ID AND I.IFG_FINALITY = '17' "                                                              \
    "ORDER BY CASE WHEN I.COP_ID = POS.COP_ID THEN 0 ELSE 1 END, I.IFG_ID) "                                               \
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "                                                       \
    "WHERE COALESCE(IPS.IPS_CANCEL, 'N') <> 'S' AND COALESCE(POS.POS_CANCEL, 'N') = 'N' "

// The float columns of the items, each taken to the cent, so the sums are exact.
#define CENTS(column) "CAST(" column " AS NUMERIC(15, 2))"

// Both halves are wrapped in one derived table T, so the conditions and the order that Statement
// appends apply to invoices and counter sales alike. CFO_ID is selected, though not printed,
// because the CFOP filter compares it from outside. The two casts give TIPO the same width in both
// halves; CHAR(12) is exactly the length of 'CUPOM FISCAL'.
const char* const kSelect =
    "SELECT TIPO, COP_ID, CFO_CODE, VALOR_TOTAL, VALUEICMS, CFO_ID FROM ("
    "SELECT CAST('NF-E' AS CHAR(12)) AS TIPO, DVS.COP_ID, CFO.CFO_CODE, SUM(" CENTS("IDS.IDS_VALUETOT") ") AS VALOR_TOTAL, "
    "SUM(" CENTS("IDS.IDS_VALUEICMS") ") AS VALUEICMS, CFO.CFO_ID "
    "FROM ITEMDRIVESALE IDS "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = IDS.DVS_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVS.COP_ID "
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IDS.CFO_ID "
    "WHERE DVS.SYS_DATE BETWEEN :DATE_START AND :DATE_END AND COALESCE(DVS.DVS_STATUS, '') NOT IN ('I', 'C', 'N', 'O') "
    "GROUP BY DVS.COP_ID, CFO.CFO_CODE, CFO.CFO_ID "
    "UNION ALL "
    "SELECT CAST('CUPOM FISCAL' AS CHAR(12)), POS.COP_ID, CFO.CFO_CODE, SUM(IPS.IPS_VALUETOT), "
    "SUM(" CENTS("IPS.IPS_VALUEICMS") "), CFO.CFO_ID " COUNTER_ITEMS
    "AND POS.SYS_DATE BETWEEN :DATE_START AND :DATE_END "
    "GROUP BY POS.COP_ID, CFO.CFO_CODE, CFO.CFO_ID"
    ") T";

// The revenue: invoices with a fiscal rule (open ones too) and counter sales, over
// the sales codes only (the list is appended).
const char* const kRevenue =
    "SELECT SUM(VALOR_TOTAL) AS VALOR_TOTAL FROM ("
    "SELECT DVS.COP_ID, CFO.CFO_CODE, SUM(" CENTS("IDS.IDS_VALUETOT") ") AS VALOR_TOTAL "
    "FROM ITEMDRIVESALE IDS "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = IDS.DVS_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVS.COP_ID "
    "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.IFG_ID = IDS.IFG_ID "
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IDS.CFO_ID "
    "WHERE DVS.COP_ID = :COP_ID AND DVS.SYS_DATE BETWEEN :SYS_DATE AND :SYS_DATE1 "
    "AND COALESCE(DVS.DVS_STATUS, '') NOT IN ('I', 'C', 'N') "
    "GROUP BY DVS.COP_ID, CFO.CFO_CODE "
    "UNION ALL "
    "SELECT POS.COP_ID, CFO.CFO_CODE, SUM(IPS.IPS_VALUETOT) " COUNTER_ITEMS
    "AND POS.COP_ID = :COP_ID AND POS.SYS_DATE BETWEEN :SYS_DATE AND :SYS_DATE1 "
    "GROUP BY POS.COP_ID, CFO.CFO_CODE"
    ") T WHERE T.CFO_CODE IN (";

#undef COUNTER_ITEMS
#undef CENTS

// Completes kRevenue, which ends in an open parenthesis, with the quoted codes: the text ends in
// IN ('5101', '5102', ..., '6107'). The list must keep at least one code, or the IN would be empty
// and the statement invalid. UNION ALL matters in that query because its halves carry no TIPO: if
// code 5102 came to 100.00 in invoices and 100.00 in counter sales, a plain UNION would merge the
// equal rows and count 100.00 instead of 200.00.
QString revenueStatement()
{
    QStringList codes;
    for (const QString& code : RevenueCfops())
        codes << QLatin1Char('\'') + code + QLatin1Char('\'');
    return QString::fromUtf8(kRevenue) + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

const QStringList& RevenueCfops()
{
    // Built on the first call and shared by reference afterwards. The order has no effect on the
    // sum, since the codes serve only as an IN list, so the last three can stand out of sequence.
    // A code missing here still counts in the report's general total but not in the revenue.
    static const QStringList codes = {
        "5101", "5102", "5103", "5104", "5105", "5106", "5108", "5112", "5115", "5116", "5117", "5120", "5124", "5301",
        "5302", "5303", "5304", "5305", "5306", "5307", "5350", "5351", "5352", "5353", "5354", "5355", "5356", "5357",
        "5401", "5402", "5403", "5405", "5501", "5502", "5651", "5652", "5653", "5655", "5656", "5932", "6101", "6102",
        "6103", "6104", "6105", "6106", "6108", "6112", "6115", "6116", "6117", "6120", "6124", "6301", "6302", "6303",
        "6304", "6305", "6306", "6307", "6350", "6351", "6352", "6353", "6354", "6355", "6356", "6357", "6401", "6402",
        "6403", "6405", "6501", "6502", "6651", "6652", "6653", "6655", "6656", "6932", "5404", "6404", "6107",
    };
    return codes;
}

// The base is constructed first, so AddDataSet can already use the connection. The revenue's text
// is fixed here for the life of the report; later prints change only its parameters.
CfopReport::CfopReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
    , cdsTotalizador(AddDataSet(QStringLiteral("Totalizador"), revenueStatement()))
{
}

QString CfopReport::Title() const
{
    return QStringLiteral("Saída por Operação Fiscal");
}

std::optional<ReportStatement> CfopReport::Statement(const ReportFilterValues& f) const
{
    // A blank CFOP adds no condition, while one that is no key makes finish return nothing. With
    // both codes given, the text gains WHERE T.COP_ID = :COP_ID AND T.CFO_ID = :CFO_ID.
    ReportStatementBuilder s(QString::fromUtf8(kSelect));
    s.code(QStringLiteral("T.COP_ID"), QStringLiteral("COP_ID"), f.company)
        .code(QStringLiteral("T.CFO_ID"), QStringLiteral("CFO_ID"), f.code(ReportLookups::Cfop().name));
    // Each date is named in both halves of the union but bound once, by name.
    s.bind({{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}});
    // Each kind of document in one group, its codes in order.
    return s.finish(QStringLiteral("T.TIPO, T.CFO_CODE"));
}

void CfopReport::BeforeOpen(const ReportFilterValues&)
{
    // Needed even when no revenue will be asked for: AfterOpen returns early under a CFOP filter,
    // and rows left open from the previous print would then show up as this print's revenue.
    cdsTotalizador->Close();
}

void CfopReport::AfterOpen(const ReportFilterValues& f)
{
    // The revenue query knows nothing of the CFOP filter, so beside a report narrowed to one code
    // its figure would not match the rows.
    if (f.has(ReportLookups::Cfop().name))
        return;
    cdsTotalizador->ClearParams();
    // The dereference relies on PrintFixedReport having already turned back a company that
    // ReportCode cannot read. Another caller must make the same check first.
    cdsTotalizador->SetParam(QStringLiteral("COP_ID"), *ReportCode(f.company));
    cdsTotalizador->SetParam(QStringLiteral("SYS_DATE"), f.start);
    cdsTotalizador->SetParam(QStringLiteral("SYS_DATE1"), f.end);
    cdsTotalizador->Open();
}

void CfopReport::AfterPrint()
{
    // Only the filter is switched off. The revenue rows stay open until the next BeforeOpen or
    // CloseDataSets.
    cdsTotalizador->SetFiltered(false);
}

void CfopReport::CloseDataSets()
{
    cdsAux->Close();
    cdsTotalizador->Close();
}

void CfopReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    // The group breaks when TIPO changes, so it depends on the statement ordering by TIPO first;
    // otherwise a kind would be split into several groups with partial totals.
    ReportGroup& kind = report.addGroup({QStringLiteral("TIPO")}).setKeepTogether(true);
    ReportBand& header = kind.header().setHeight(12);
    header.addField({0, 1, 60, 4.5}, QStringLiteral("TIPO")).setFont(ReportBoldFont().withSize(9));
    AddCaption(header, {0, 7, 30, 4.5}, QStringLiteral("CFOP"));
    AddCaption(header, {60, 7, 40, 4.5}, QStringLiteral("Valor")).setAlignment(Qt::AlignRight);
    AddCaption(header, {110, 7, 40, 4.5}, QStringLiteral("Valor ICMS")).setAlignment(Qt::AlignRight);

    ReportBand& detail = report.detail().setHeight(4.5);
    detail.addField({0, 0.3, 30, 4}, QStringLiteral("CFO_CODE"));
    AddAmountField(detail, {60, 0.3, 40, 4}, QStringLiteral("VALOR_TOTAL"));
    AddAmountField(detail, {110, 0.3, 40, 4}, QStringLiteral("VALUEICMS"));

    // The kind sums restart with each group, while the two declared without a reset run through
    // the whole report. With counter sales of 100.00 and 50.00 and one invoice row of 200.00,
    // kindTotal prints 150.00 and then 200.00, and allTotal prints 350.00.
    const TotalReset perKind = TotalReset::perGroup(kind.name());
    report.addSum(QStringLiteral("kindTotal"), QStringLiteral("VALOR_TOTAL"), perKind);
    report.addSum(QStringLiteral("kindIcms"), QStringLiteral("VALUEICMS"), perKind);
    report.addSum(QStringLiteral("allTotal"), QStringLiteral("VALOR_TOTAL"));
    report.addSum(QStringLiteral("allIcms"), QStringLiteral("VALUEICMS"));
    ReportBand& footer = kind.footer().setHeight(6);
    footer.addLine({60, 0.3, 150, 0.3});
    AddAmountTotal(footer, {60, 1, 40, 4.5}, QStringLiteral("kindTotal"));
    AddAmountTotal(footer, {110, 1, 40, 4.5}, QStringLiteral("kindIcms"));

    ReportBand& summary = report.summary().setHeight(13);
    summary.addLine({0, 0.3, 197, 0.3});
    AddCaption(summary, {0, 1, 55, 4.5}, QStringLiteral("Total Geral Saídas"));
    AddAmountTotal(summary, {60, 1, 40, 4.5}, QStringLiteral("allTotal"));
    AddAmountTotal(summary, {110, 1, 40, 4.5}, QStringLiteral("allIcms"));
    // The revenue's label only beside a revenue that is there and not zero; its amount
    // only while the revenue was asked for at all.
    ClientDataSet* revenue = cdsTotalizador;
    // Evaluated when the text rules run, not while the layout is declared, so cdsTotalizador must
    // still be open then. Checking for an empty dataset is not enough: a SUM over no items still
    // returns one row, holding null. That case blanks both label and amount, whereas a sum of 0.00
    // blanks the label alone.
    const auto total = [revenue]() -> std::optional<Money> {
        if (!revenue->Active() || revenue->IsEmpty() || revenue->FieldByName(QStringLiteral("VALOR_TOTAL"))->isNull())
            return std::nullopt;
        return revenue->FieldByName(QStringLiteral("VALOR_TOTAL"))->asMoney();
    };
    AddCaption(summary, {0, 7, 55, 4.5}, QString())
        .setName(QStringLiteral("ppRevenueLabel"))
        .setTextRule([total](const ReportContext&) {
            const std::optional<Money> v = total();
            return v && !v->isZero() ? kRevenueLabel : QString();
        });
    summary.addLabel({60, 7, 40, 4.5}, QString())
        .setName(QStringLiteral("ppRevenueValue"))
        .setFont(ReportBoldFont())
        .setAlignment(Qt::AlignRight | Qt::AlignTop)
        .setTextRule([total](const ReportContext&) {
            const std::optional<Money> v = total();
            return v ? ReportMoneyText(*v) : QString();
        });
}
