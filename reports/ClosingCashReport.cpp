/*
 * Prints cash closings day by day, followed by a summary of the same period, from two queries over
 * the same rows. The daily rows go through cdsAux and are grouped by date; AfterOpen fills
 * cdsResumo with the period's figures under its own parameter names. DeclareLayout hangs a
 * subreport on the summary band and feeds it from cdsResumo through m_summary. That pipeline
 * belongs to the report object and has to outlast the layout that points to it, so it is released
 * only in AfterPrint.
 */
#include "reports/ClosingCashReport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"
#include "reports/ReportFrame.h"

namespace {

// A receipt is the closing row of a received title, by the title's payment form (a
// title without one still counts, under no description). Withdrawals are stored
// negative, supplies positive.
const char* const kDays =
    "SELECT CLC_SYSDATE, CLC_VALUE, PAY_DESCRIPTION, USU_ID, FIELD FROM ("
    "SELECT CLC.CLC_SYSDATE, SUM(CLC.CLC_VALUE) AS CLC_VALUE, PAY.PAY_DESCRIPTION, CLC.USU_ID, 1 AS FIELD "
    "FROM CLOSINGCASH CLC INNER JOIN ACCOUNTRECEIVABLE ACR ON ACR.ACR_ID = CLC.ACR_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ACR.PAY_ID "
    "WHERE CLC.CLC_SYSDATE BETWEEN :DATE_START AND :DATE_END "
    "GROUP BY CLC.CLC_SYSDATE, PAY.PAY_DESCRIPTION, CLC.USU_ID "
    "UNION ALL "
    "SELECT CLC_SYSDATE, SUM(CLC_VALUE), 'SANGRIA', USU_ID, 2 FROM CLOSINGCASH "
    "WHERE CLC_TYPE = 'D' AND CLC_SYSDATE BETWEEN :DATE_START AND :DATE_END GROUP BY CLC_SYSDATE, USU_ID "
    "UNION ALL "
    "SELECT CLC_SYSDATE, SUM(CLC_VALUE), 'REFORCO', USU_ID, 3 FROM CLOSINGCASH "
    "WHERE CLC_TYPE = 'C' AND CLC_SYSDATE BETWEEN :DATE_START AND :DATE_END GROUP BY CLC_SYSDATE, USU_ID"
    ") D";

// The whole period: the receipts by payment form, then every withdrawal and every
// supply of the period, each line 0 when there is nothing.
const char* const kSummary =
    "SELECT CLC_VALUE, PAY_DESCRIPTION, FIELD FROM ("
    "SELECT COALESCE(SUM(CLC.CLC_VALUE), 0) AS CLC_VALUE, PAY.PAY_DESCRIPTION, 1 AS FIELD "
    "FROM CLOSINGCASH CLC INNER JOIN ACCOUNTRECEIVABLE ACR ON ACR.ACR_ID = CLC.ACR_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ACR.PAY_ID "
    "WHERE CLC.CLC_SYSDATE BETWEEN :CLC_SYSDATE AND :CLC_SYSDATE1 GROUP BY PAY.PAY_DESCRIPTION "
    "UNION ALL "
    "SELECT COALESCE(SUM(CLC_VALUE), 0), 'SANGRIA', 2 FROM CLOSINGCASH "
    "WHERE CLC_TYPE = 'D' AND CLC_SYSDATE BETWEEN :CLC_SYSDATE AND :CLC_SYSDATE1 "
    "UNION ALL "
    "SELECT COALESCE(SUM(CLC_VALUE), 0), 'REFORCO', 3 FROM CLOSINGCASH "
    "WHERE CLC_TYPE = 'C' AND CLC_SYSDATE BETWEEN :CLC_SYSDATE AND :CLC_SYSDATE1"
    ") R ORDER BY FIELD, PAY_DESCRIPTION";

// Both queries return their amount under this name, so the daily rows and the summary share it.
const QString kValue = QStringLiteral("CLC_VALUE");
const QString kDay = QStringLiteral("CLC_SYSDATE");

} // namespace

ClosingCashReport::ClosingCashReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
    , cdsResumo(AddDataSet(QStringLiteral("Resumo"), QString::fromLatin1(kSummary)))
{
}

// Defined here, where DataSetPipeline is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
ClosingCashReport::~ClosingCashReport() = default;

std::optional<ReportStatement> ClosingCashReport::Statement(const ReportFilterValues& f) const
{
    // No typed code is added, so the builder cannot fail and a statement is always returned.
    ReportStatementBuilder s(QString::fromLatin1(kDays));
    s.bind({{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}});
    // The day must come first for the day group to hold together. FIELD then puts receipts (1)
    // before withdrawals (2) and supplies (3). The rows are also split by USU_ID, which is not
    // printed, so two users with receipts in the same payment form on one day give two lines with
    // the same description.
    return s.finish(QStringLiteral("D.CLC_SYSDATE, D.FIELD, D.PAY_DESCRIPTION, D.USU_ID"));
}

void ClosingCashReport::BeforeOpen(const ReportFilterValues&)
{
    cdsResumo->Close();
}

void ClosingCashReport::AfterOpen(const ReportFilterValues& f)
{
    // Runs only after the daily query found rows. The withdrawal and supply parts are sums without
    // GROUP BY and return one row each whatever the period holds, so cdsResumo has at least two
    // rows.
    cdsResumo->ClearParams();
    cdsResumo->SetParam(QStringLiteral("CLC_SYSDATE"), f.start);
    cdsResumo->SetParam(QStringLiteral("CLC_SYSDATE1"), f.end);
    cdsResumo->Open();
}

void ClosingCashReport::AfterPrint()
{
    // By now the layout in PrintFixedReport is already destroyed, so nothing still points to the
    // pipeline. When the print ended before DeclareLayout there is none, and the reset does
    // nothing.
    m_summary.reset();
}

void ClosingCashReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    // The frame is declared before this method runs, so its elements can be looked up and hidden
    // here; a name that is not found is skipped.
    for (const char* name : {"ppPrintDate", "ppPageNumber"})
        if (ReportElement* e = report.findElement(QString::fromLatin1(name)))
            e->setVisible(false);

    ReportGroup& day = report.addGroup({kDay}).setKeepTogether(true);
    ReportBand& header = day.header().setHeight(11);
    AddCaption(header, {0, 1, 12, 4.5}, QStringLiteral("Data"));
    header.addField({13, 1, 30, 4.5}, kDay).setFont(ReportBoldFont());
    AddCaption(header, {100, 6, 40, 4.5}, QStringLiteral("Valor")).setAlignment(Qt::AlignRight | Qt::AlignTop);
    ReportBand& detail = report.detail().setHeight(4.5);
    detail.addField({0, 0.3, 95, 4}, QStringLiteral("PAY_DESCRIPTION"));
    AddAmountField(detail, {100, 0.3, 40, 4}, kValue);
    // Withdrawals are already negative, so a plain sum gives the day's balance: receipts of
    // 500.00, a withdrawal of -200.00 and a supply of 100.00 make 400.00.
    report.addSum(QStringLiteral("dayTotal"), kValue, TotalReset::perGroup(day.name()));
    ReportBand& footer = day.footer().setHeight(7);
    footer.addLine({0, 0.5, 140, 0.5});
    AddCaption(footer, {0, 1, 12, 4.5}, QStringLiteral("Total"));
    footer.addField({13, 1, 30, 4.5}, kDay).setFont(ReportBoldFont());
    AddAmountTotal(footer, {100, 1, 40, 4.5}, QStringLiteral("dayTotal"));

    // The period's summary below the days, over a pipeline that lives until the
    // print ends.
    m_summary = std::make_unique<DataSetPipeline>(*cdsResumo);
    ReportBand& summary = report.summary().setHeight(8);
    Report& resumo = summary.addSubReport({0, 3, 140, 4}, QStringLiteral("ppSubReport1"));
    // With a pipeline of its own the subreport walks cdsResumo, not the daily rows. It receives a
    // bare pointer; m_summary keeps the ownership.
    resumo.setPipeline(m_summary.get(), QStringLiteral("resumo"));
    ReportBand& title = resumo.title().setHeight(6);
    AddCaption(title, {0, 0.5, 40, 4.5}, QStringLiteral("Resumo")).setFont(ReportBoldFont().withSize(10));
    AddCaption(title, {100, 0.5, 40, 4.5}, QStringLiteral("Valor")).setAlignment(Qt::AlignRight | Qt::AlignTop);
    ReportBand& line = resumo.detail().setHeight(4.5);
    line.addField({0, 0.3, 95, 4}, QStringLiteral("PAY_DESCRIPTION"));
    AddAmountField(line, {100, 0.3, 40, 4}, kValue);
    // There is no reset, so it covers the whole summary. Both queries select the same closings, so
    // days totalling 400.00 and 250.00 give 650.00 here.
    resumo.addSum(QStringLiteral("resumoTotal"), kValue);
    ReportBand& closing = resumo.summary().setHeight(7);
    closing.addLine({0, 0.5, 140, 0.5});
    AddCaption(closing, {0, 1, 40, 4.5}, QStringLiteral("Total Resumo"));
    AddAmountTotal(closing, {100, 1, 40, 4.5}, QStringLiteral("resumoTotal"));
}
