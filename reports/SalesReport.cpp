#include "reports/SalesReport.h"

#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// The payment form as the lines show it: "BOLETO 2 X", or the bare description.
#define PAYMENT_TEXT                                                                                                     \
    "CASE WHEN PAY.PAY_QTDEPARCEL > 0 THEN PAY.PAY_DESCRIPTION || ' ' || PAY.PAY_QTDEPARCEL || ' X' "                      \
    "ELSE PAY.PAY_DESCRIPTION END"

// The kinds of operation that are sales, of sales orders and of invoices.
#define SALE_KINDS "TPT.TPT_TYPEOPERATION IN (2, 4, 8, 9, 10)"

// One line per document and payment form. Orders with active payment rows come in by
// those rows, one line per payment form (the order's discount taken from what the
// first form's line falls back to, once per order); an order without any active
// payment row comes in once by its own payment form. Counter sales imported from an
// order are that order already. DOC_KEY names the document, so the indicators count
// each document (and its pieces) once: DOC_FIRST and DOC_PIECES are set on the first
// of its lines that the filters keep. The receivables are found by their document's
// index; "ACR.PAY_ID + 0" keeps the payment form's index, a handful of values, out
// of it (merged in, it reads a third of all receivables for every line).
const char* const kSelect =
    "SELECT U.ODS_ID, U.SYS_DATE, U.PEO_ID, U.PEO_NAME, U.VALOR_RECEBIDO, U.DATA_RECEBIMENTO, U.ODS_VALUETOTGERAL, "
    "U.SLM_ID, U.SLM_NAME, U.FORMA_PAGTO, U.TPT_ID, U.TPT_DESCRIPTION, U.COP_ID, U.ODS_QUANTIDY, U.DOC_KEY, "
    "CASE WHEN ROW_NUMBER() OVER (PARTITION BY U.DOC_KEY ORDER BY U.PAY_ID) = 1 THEN 1 ELSE 0 END AS DOC_FIRST, "
    "CASE WHEN ROW_NUMBER() OVER (PARTITION BY U.DOC_KEY ORDER BY U.PAY_ID) = 1 THEN U.ODS_QUANTIDY ELSE 0 END AS DOC_PIECES "
    "FROM ("
    // Orders by their payment rows.
    "SELECT ODS.ODS_ID, ODS.SYS_DATE, ODS.PEO_ID, PEO.PEO_NAME, "
    "COALESCE((SELECT SUM(COALESCE(ACR.ACR_VALUEDOWNLOADED, 0)) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.PAY_ID + 0 = OSP.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "OSP.VALUEBUY - CASE WHEN OSP.PAY_ID = OSP.FIRST_PAY THEN COALESCE(ODS.ODS_VALUEDISCOUNT, 0) ELSE 0 END) AS VALOR_RECEBIDO, "
    "(SELECT MAX(ACR.ACR_DATEPAYMENT) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.PAY_ID + 0 = OSP.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL) AS DATA_RECEBIMENTO, "
    "OSP.VALUEBUY AS ODS_VALUETOTGERAL, ODS.SLM_ID, SLM.SLM_NAME, " PAYMENT_TEXT " AS FORMA_PAGTO, "
    "ODS.TPT_ID, TPT.TPT_DESCRIPTION, ODS.COP_ID, ODS.ODS_QUANTIDY, 'P' || ODS.ODS_ID AS DOC_KEY, OSP.PAY_ID "
    "FROM ORDERSALE ODS "
    "INNER JOIN (SELECT P.ODS_ID, P.PAY_ID, SUM(P.OSP_VALUEBUY) AS VALUEBUY, "
    "MIN(P.PAY_ID) OVER (PARTITION BY P.ODS_ID) AS FIRST_PAY FROM ORDERSALEXPAYMENT P "
    "WHERE COALESCE(P.OSP_STATUS, 'A') = 'A' GROUP BY P.ODS_ID, P.PAY_ID) OSP ON OSP.ODS_ID = ODS.ODS_ID "
    "INNER JOIN SALESMAN SLM ON SLM.SLM_ID = ODS.SLM_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ODS.COP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = OSP.PAY_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND " SALE_KINDS " AND COALESCE(TPT.TPT_FINALITY, '') <> '7' "
    "WHERE COALESCE(ODS.ODS_STATUS, '') <> 'I' AND TPT.TPT_GERFINAN = 'S' "
    "UNION ALL "
    // Orders by their own payment form.
    "SELECT ODS.ODS_ID, ODS.SYS_DATE, ODS.PEO_ID, PEO.PEO_NAME, "
    "(SELECT SUM(ACR.ACR_VALUEDOWNLOADED) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "(SELECT MAX(ACR.ACR_DATEPAYMENT) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "ODS.ODS_VALUETOTGERAL, ODS.SLM_ID, SLM.SLM_NAME, " PAYMENT_TEXT ", "
    "ODS.TPT_ID, TPT.TPT_DESCRIPTION, ODS.COP_ID, ODS.ODS_QUANTIDY, 'P' || ODS.ODS_ID, ODS.PAY_ID "
    "FROM ORDERSALE ODS "
    "INNER JOIN SALESMAN SLM ON SLM.SLM_ID = ODS.SLM_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ODS.COP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = ODS.PAY_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND " SALE_KINDS " AND COALESCE(TPT.TPT_FINALITY, '') <> '7' "
    "WHERE COALESCE(ODS.ODS_STATUS, '') <> 'I' AND TPT.TPT_GERFINAN = 'S' "
    "AND NOT EXISTS (SELECT 1 FROM ORDERSALEXPAYMENT P WHERE P.ODS_ID = ODS.ODS_ID AND COALESCE(P.OSP_STATUS, 'A') = 'A') "
    "UNION ALL "
    // Counter sales that did not come from an order, by payment form; the operation is
    // the highest one of the counter.
    "SELECT POS.POS_ID, POS.SYS_DATE, POS.PEO_ID, PEO.PEO_NAME, "
    "(SELECT SUM(COALESCE(ACR.ACR_VALUEDOWNLOADED, 0)) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.POS_ID = POS.POS_ID AND ACR.PST_ID = POS.PST_ID AND ACR.PAY_ID + 0 = PSP.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "(SELECT MAX(ACR.ACR_DATEPAYMENT) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.POS_ID = POS.POS_ID AND ACR.PST_ID = POS.PST_ID AND ACR.PAY_ID + 0 = PSP.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "PSP.VALUEBUY, SLM.SLM_ID, SLM.SLM_NAME, " PAYMENT_TEXT ", "
    "(SELECT FIRST 1 T.TPT_ID FROM TYPEOPERATION T WHERE T.TPT_GERECF = 'S' ORDER BY T.TPT_ID DESC), "
    "(SELECT FIRST 1 T.TPT_DESCRIPTION FROM TYPEOPERATION T WHERE T.TPT_GERECF = 'S' ORDER BY T.TPT_ID DESC), "
    "POS.COP_ID, POS.POS_QUANTIDY, 'C' || POS.POS_ID || '-' || POS.PST_ID, PSP.PAY_ID "
    "FROM POINTSALE POS "
    "INNER JOIN (SELECT P.POS_ID, P.PST_ID, P.PAY_ID, SUM(P.PSP_VALUEBUY) AS VALUEBUY FROM POINTSALEXPAYMENT P "
    "GROUP BY P.POS_ID, P.PST_ID, P.PAY_ID) PSP ON PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = POS.COP_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
    "INNER JOIN USERSXPOINTSALE UPS ON UPS.UPS_ID = POS.UPS_ID "
    "INNER JOIN SALESMAN SLM ON SLM.USU_ECF = UPS.UPS_ID "
    "WHERE COALESCE(POS.ODS_ID, 0) = 0 AND COALESCE(POS.POS_CANCEL, 'N') = 'N' AND COALESCE(SLM.SLM_STATUS, '') <> 'I' "
    "UNION ALL "
    // Sales invoices.
    "SELECT DVS.DVS_ID, DVS.SYS_DATE, DVS.PEO_ID, PEO.PEO_NAME, "
    "COALESCE((SELECT SUM(COALESCE(ACR.ACR_VALUEDOWNLOADED, 0)) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.DVS_ID = DVS.DVS_ID AND ACR.PAY_ID + 0 = DVS.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), DVS.DVS_VALUETOTGERAL), "
    "(SELECT MAX(ACR.ACR_DATEPAYMENT) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.DVS_ID = DVS.DVS_ID AND ACR.PAY_ID + 0 = DVS.PAY_ID AND ACR.ACR_DATEPAYMENT IS NOT NULL), "
    "DVS.DVS_VALUETOTGERAL, DVS.SLM_ID, SLM.SLM_NAME, " PAYMENT_TEXT ", "
    "DVS.TPT_ID, TPT.TPT_DESCRIPTION, DVS.COP_ID, DVS.DVS_QUANTIDY, 'N' || DVS.DVS_ID, DVS.PAY_ID "
    "FROM DRIVESALE DVS "
    "INNER JOIN SALESMAN SLM ON SLM.SLM_ID = DVS.SLM_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVS.COP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVS.TPT_ID AND " SALE_KINDS " AND TPT.TPT_FINALITY IN ('2', '6', '16', '17') "
    "WHERE COALESCE(DVS.DVS_STATUS, '') NOT IN ('I', 'C') AND TPT.TPT_GERFINAN = 'S'"
    ") U";

#undef PAYMENT_TEXT
#undef SALE_KINDS

constexpr double kTotalX = 115;
constexpr double kReceivedX = 174;

QString indicator(const char* caption, Money value)
{
    return QString::fromUtf8(caption) + QStringLiteral(" [") + ReportMoneyText(value) + QStringLiteral("]");
}

Money perSale(Money value, Money sales)
{
    const qint64 n = sales.units() / Money::UnitsPerOne;
    return n > 0 ? value.div(n, Rounding::HalfEven) : Money();
}

// "Total ..." with the two sums, then the four indicators of the band's totals.
void closing(ReportBand& band, const char* caption, const QString& prefix, const char* ticket, const char* perSaleCaption)
{
    band.setHeight(12);
    band.addLine({0, 0.3, 197, 0.3});
    AddCaption(band, {82, 1, 32, 4.5}, QString::fromUtf8(caption));
    AddAmountTotal(band, {kTotalX, 1, 22, 4.5}, prefix + QStringLiteral("Total"));
    AddAmountTotal(band, {kReceivedX, 1, 23, 4.5}, prefix + QStringLiteral("Received"));
    const QString sales = prefix + QStringLiteral("Sales");
    const QString pieces = prefix + QStringLiteral("Pieces");
    const QString received = prefix + QStringLiteral("Received");
    const auto total = [](const ReportContext& c, const QString& name) { return ReportAmount(c.total(name)); };
    band.addLabel({0, 6.5, 45, 4.5}, QString())
        .setFont(ReportBoldFont())
        .setTextRule([=](const ReportContext& c) { return indicator("Qtde Vendas", total(c, sales)); });
    band.addLabel({47, 6.5, 45, 4.5}, QString())
        .setFont(ReportBoldFont())
        .setTextRule([=](const ReportContext& c) { return indicator("Qtde Peças", total(c, pieces)); });
    band.addLabel({94, 6.5, 52, 4.5}, QString())
        .setFont(ReportBoldFont())
        .setTextRule([=](const ReportContext& c) { return indicator(ticket, perSale(total(c, received), total(c, sales))); });
    band.addLabel({148, 6.5, 49, 4.5}, QString())
        .setFont(ReportBoldFont())
        .setTextRule([=](const ReportContext& c) { return indicator(perSaleCaption, perSale(total(c, pieces), total(c, sales))); });
}

void sums(Report& report, const QString& prefix, TotalReset reset)
{
    report.addSum(prefix + QStringLiteral("Total"), QStringLiteral("ODS_VALUETOTGERAL"), reset);
    report.addSum(prefix + QStringLiteral("Received"), QStringLiteral("VALOR_RECEBIDO"), reset);
    report.addSum(prefix + QStringLiteral("Sales"), QStringLiteral("DOC_FIRST"), reset);
    report.addSum(prefix + QStringLiteral("Pieces"), QStringLiteral("DOC_PIECES"), reset);
}

} // namespace

SalesReport::SalesReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString SalesReport::Title() const
{
    return QStringLiteral("Saída - Cliente / Vendedor / Tipo Operação");
}

std::optional<ReportStatement> SalesReport::Statement(const ReportFilterValues& f) const
{
    ReportStatementBuilder s(QString::fromUtf8(kSelect));
    s.code(QStringLiteral("U.COP_ID"), QStringLiteral("COP_ID"), f.company)
        .code(QStringLiteral("U.PEO_ID"), QStringLiteral("PEO_ID"), f.code(ReportLookups::Customer().name))
        .code(QStringLiteral("U.TPT_ID"), QStringLiteral("TPT_ID"), f.code(ReportLookups::SalesTypeOperation().name))
        .code(QStringLiteral("U.SLM_ID"), QStringLiteral("SLM_ID"), f.code(ReportLookups::Salesman().name));
    const QString date = f.option == PaymentDate ? QStringLiteral("U.DATA_RECEBIMENTO") : QStringLiteral("U.SYS_DATE");
    s.where(date + QStringLiteral(" BETWEEN :DATE_START AND :DATE_END"),
            {{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}});
    // Lines of one salesman together, as his group needs them; within it by receipt,
    // sale and document.
    return s.finish(QStringLiteral("U.SLM_ID, 6, 2, 1"));
}

void SalesReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    ReportGroup& salesman = report.addGroup({QStringLiteral("SLM_ID")}).setKeepTogether(true);
    ReportBand& header = salesman.header().setHeight(12);
    AddCaption(header, {0, 1, 16, 4.5}, QStringLiteral("Vendedor"));
    header.addField({17, 1, 14, 4.5}, QStringLiteral("SLM_ID")).setFont(ReportBoldFont());
    header.addField({32, 1, 120, 4.5}, QStringLiteral("SLM_NAME")).setFont(ReportBoldFont());
    // Column positions in millimetres from the left margin.
    AddColumns(header, 7, report.detail().setHeight(4.5),
               {{"Venda", "ODS_ID", 0, 14},
                {"Cliente", "PEO_NAME", 15, 44, false, true},
                {"Data da Venda", "SYS_DATE", 60, 21},
                {"Forma de Pagto", "FORMA_PAGTO", 82, 32, false, true},
                {"Valor Total", "ODS_VALUETOTGERAL", kTotalX, 22, true},
                {"Tipo de Operação", "TPT_DESCRIPTION", 139, 34, false, true},
                {"Valor Recebido", "VALOR_RECEBIDO", kReceivedX, 23, true}});
    sums(report, QStringLiteral("slm"), TotalReset::perGroup(salesman.name()));
    sums(report, QStringLiteral("all"), TotalReset::report());
    closing(salesman.footer(), "Total Vendedor", QStringLiteral("slm"), "Ticket Médio", "P.A");
    closing(report.summary(), "Total Geral", QStringLiteral("all"), "Ticket Total", "P.A Total");
}
