/*
 * Runs a fixed report from its typed filters to a shown layout or a spreadsheet. A report builds
 * its statement with ReportStatementBuilder, and PrintFixedReport loads it into cdsAux, calling
 * the report's virtual methods at set points around the opening. PrintScope undoes the outward
 * effects of a print, so the early returns and exceptions in between need no clean-up of their
 * own. ExportToExcel takes the place of the layout when that setting is on, working from the same
 * open rows.
 */
#include "reports/FixedReport.h"

#include "core/system/FileHelpers.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "platform/spreadsheet/DataSetSheet.h"
#include "reports/ReportFrame.h"

#include <QDateTime>
#include <QDir>

#include <memory>

// The SELECT must have no WHERE of its own at the outer level, because the first condition adds
// one. Unions are therefore wrapped in a derived table.
ReportStatementBuilder::ReportStatementBuilder(QString select)
{
    m_statement.sql = std::move(select);
}

// Conditions are joined as plain text, so one that contains OR needs its own parentheses; AND
// would otherwise bind tighter.
ReportStatementBuilder& ReportStatementBuilder::where(const QString& condition, const QVariantMap& params)
{
    m_statement.sql += (m_hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + condition;
    m_hasWhere = true;
    return bind(params);
}

ReportStatementBuilder& ReportStatementBuilder::bind(const QVariantMap& params)
{
    // Inserting a name that is already there replaces its value, so two conditions must not use
    // one parameter name for different values.
    for (auto it = params.begin(); it != params.end(); ++it)
        m_statement.params.insert(it.key(), it.value());
    return *this;
}

ReportStatementBuilder& ReportStatementBuilder::code(const QString& column, const QString& param, const QString& typed)
{
    // A blank code means no restriction, which differs from a code that cannot be read: the first
    // leaves the statement as it is, the second makes finish return nothing.
    if (typed.trimmed().isEmpty())
        return *this;
    const std::optional<int> key = ReportCode(typed);
    if (!key) {
        m_failed = true;
        return *this;
    }
    // For column T.COP_ID, parameter COP_ID and a code read as 12, this adds T.COP_ID = :COP_ID
    // and binds 12.
    return where(QStringLiteral("%1 = :%2").arg(column, param), {{param, *key}});
}

std::optional<ReportStatement> ReportStatementBuilder::finish(const QString& orderBy) const
{
    if (m_failed)
        return std::nullopt;
    // Works on a copy, so the ORDER BY does not stay in the builder and finish can be called
    // again.
    ReportStatement s = m_statement;
    if (!orderBy.isEmpty())
        s.sql += QStringLiteral(" ORDER BY ") + orderBy;
    return s;
}

FixedReport::FixedReport(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    // Created without SQL, since PrintFixedReport sets the text at each print. The provider and
    // the query are then read back from the same chain, so the three members belong together.
    cdsAux = AddDataSet(QStringLiteral("Aux"));
    dspAux = qobject_cast<SqlProvider*>(cdsAux->Provider());
    qryAux = dspAux->DataSet();
}

FixedReport::~FixedReport() = default;

// Builds the chain query, provider, client dataset. All three are children of the report, which
// deletes them, so callers keep plain pointers. The name only gets prefixes: Resumo gives
// qryResumo, dspResumo and cdsResumo.
ClientDataSet* FixedReport::AddDataSet(const QString& name, const QString& sql)
{
    auto* query = new SqlQuery(this);
    query->setObjectName(QStringLiteral("qry") + name);
    query->SetConnection(&m_connection);
    query->SetSQL(sql);
    auto* provider = new SqlProvider(this);
    provider->setObjectName(QStringLiteral("dsp") + name);
    provider->SetDataSet(query);
    // Read only: nothing of a report is ever written back.
    provider->SetFetchMetadata(false);
    auto* rows = new ClientDataSet(this);
    rows->setObjectName(QStringLiteral("cds") + name);
    rows->SetProvider(provider);
    return rows;
}

QString FixedReport::PeriodLabel(const ReportFilterValues& filters) const
{
    return PeriodText(filters.start, filters.end);
}

Outcome FixedReport::Check(const ReportFilterValues& filters) const
{
    return CheckCompanyAndPeriod(filters, QStringLiteral("A Data Inicial deve ser preenchido!"));
}

Outcome FixedReport::CheckCompanyAndPeriod(const ReportFilterValues& filters, const QString& startMissing)
{
    // Asks only whether a company was given. Whether the text is a usable code is settled later,
    // in PrintFixedReport.
    if (!filters.has(kCompanyField))
        return Outcome::Refusal(kCompanyField, QStringLiteral("A empresa deve ser preenchido!"));
    if (!filters.start.isValid())
        return Outcome::Refusal(kStartDateField, startMissing);
    if (!filters.end.isValid())
        return Outcome::Refusal(kEndDateField, QStringLiteral("A Data Final deve ser preenchido!"));
    return Outcome::Success();
}

namespace {

// Puts things back however the print ends: the company selection off, the hourglass
// off, the report's own clean-up. Runs from a destructor, so it never throws.
class PrintScope final
{
public:
    PrintScope(FixedReport& report, ClientDataSet* companies, const ReportPrintView& view)
        : m_report(report)
        , m_companies(companies)
        , m_view(view)
    {
    }
    ~PrintScope()
    {
        // Each step has its own try block, so a failure in one does not keep the others from
        // running.
        try {
            if (m_companies)
                m_companies->SetFiltered(false);
        } catch (...) {
        }
        try {
            // The hourglass is switched off only if selectCompany got as far as switching it on.
            if (m_busy && m_view.busy)
                m_view.busy(false);
        } catch (...) {
        }
        try {
            // Also reached when the print stopped before any dataset was opened, so an AfterPrint
            // must cope with state that was never set up.
            m_report.AfterPrint();
        } catch (...) {
        }
    }
    PrintScope(const PrintScope&) = delete;
    PrintScope& operator=(const PrintScope&) = delete;

    void selectCompany(int company)
    {
        if (m_companies) {
            // Without an open connection the company rows stay closed, and the print goes on with
            // an empty company row in the header.
            if (!m_companies->Active() && m_report.connection().isOpen())
                m_companies->Open();
            m_companies->SetFiltered(false);
            m_companies->SetFilter(QStringLiteral("COP_ID=%1").arg(company));
            m_companies->SetFiltered(true);
        }
        if (m_view.busy) {
            m_view.busy(true);
            m_busy = true;
        }
    }

private:
    FixedReport& m_report;
    ClientDataSet* m_companies;
    const ReportPrintView& m_view;
    bool m_busy = false;
};

} // namespace

Outcome PrintFixedReport(FixedReport& report, const ReportFilterValues& filters, ClientDataSet* companies,
                         const ReportPrintView& view)
{
    const Outcome checked = report.Check(filters);
    if (!checked.ok())
        return checked;

    // Created after the checks, so refused filters leave nothing to undo, and before the pipelines
    // and the layout. Locals are destroyed in reverse order, so AfterPrint runs when those are
    // already gone.
    PrintScope scope(report, companies, view);
    const std::optional<int> company = ReportCode(filters.company);
    if (!company)
        return Outcome::Missing(kNoRowsInPeriod);
    scope.selectCompany(*company);

    const Outcome prepared = report.Prepare(filters);
    if (!prepared.message.isEmpty() && view.notice)
        view.notice(prepared);

    // Built after Prepare, so the statement sees whatever the preparation changed.
    const std::optional<ReportStatement> statement = report.Statement(filters);
    // Closed before the statement is tested, so that a print that finds nothing does not leave the
    // previous rows open.
    report.cdsAux->Close();
    if (!statement)
        return Outcome::Missing(kNoRowsInPeriod);
    report.BeforeOpen(filters);
    report.cdsAux->SetCommandText(statement->sql);
    // Values from the last print are dropped first; a CFOP filtered then may have no parameter in
    // this statement.
    report.cdsAux->ClearParams();
    for (auto it = statement->params.begin(); it != statement->params.end(); ++it)
        report.cdsAux->SetParam(it.key(), it.value());
    report.cdsAux->Open();
    if (report.cdsAux->IsEmpty())
        return Outcome::Missing(kNoRowsInPeriod);
    report.AfterOpen(filters);
    // AfterOpen has already run at this point, so a report's extra datasets are opened for an
    // export too, although only cdsAux is copied.
    if (filters.settingOn(kExcelSetting))
        return ExportToExcel(*report.cdsAux, report.Title(), view.open);

    DataSetPipeline rows(*report.cdsAux);
    // Without the connection module the header has no company row: no logo.
    std::unique_ptr<ReportPipeline> companyRow;
    if (companies && companies->Active())
        companyRow = std::make_unique<DataSetPipeline>(*companies);
    else
        companyRow = std::make_unique<MemoryPipeline>(QStringList{QStringLiteral("COP_ID"), QStringLiteral("COP_PICTURE")});
    Report layout(report.Name());
    layout.setPipeline(&rows);
    layout.addPipeline(kCompanyPipeline, companyRow.get());
    // The frame comes before the report's own layout, which may look up and change frame elements.
    DeclareReportFrame(layout, report.Title(), report.PeriodLabel(filters), report.Orientation());
    report.DeclareLayout(layout, filters);
    // The layout refers to pipelines that are locals here, so show must be finished with it when
    // it returns. Unlike the other callbacks, show is called without a test and must be set.
    view.show(layout);
    return Outcome::Success();
}

Outcome ExportToExcel(const ClientDataSet& rows, const QString& title, const std::function<bool(const QString& path)>& open)
{
    if (!rows.Active() || rows.IsEmpty())
        return Outcome::NothingToDo();
    const QString failed = QStringLiteral("Não foi possível exportar para o Excel");
    const QString folder = WorkDir();
    if (folder.isEmpty())
        return Outcome::Failure(failed, QStringLiteral("não há pasta de trabalho em que gravar a planilha"));
    // A new file each time: the spreadsheet program may still hold the last one open.
    QString name = title;
    // These characters would be read as part of a path: a title such as A/B: C becomes A-B- C.
    for (const QChar bad : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        name.replace(bad, QLatin1Char('-'));
    const QString path = QDir(folder).filePath(
        name + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".xlsx"));
    QString error;
    if (!WriteDataSetSheet(rows, path, QStringLiteral("Exportando dados para o Excel"), &error))
        return Outcome::Failure(failed, error);
    const bool opened = open ? open(path) : ExecuteFile(path);
    // The file is already written here and is kept, so the message gives its path for the user to
    // open it by hand.
    if (!opened)
        return Outcome::Failure(QStringLiteral("A planilha foi gravada em %1, mas não foi possível abri-la").arg(QDir::toNativeSeparators(path)),
                                QStringLiteral("nenhum programa da área de trabalho pôde ser iniciado para abrir planilhas"));
    return Outcome::Success();
}
