#pragma once
// One fixed report of the back office without its window: its data chain (qryAux ->
// dspAux -> cdsAux on the shop connection), the checks of its filters, the statement
// it builds from them and the layout it declares over the common frame
// (ReportFrame.h). PrintFixedReport runs the print pattern every report shares, or,
// with the window's "Excel" ticked, copies the rows into a spreadsheet instead
// (ExportToExcel). A report object lives as long as its window; its datasets stay
// closed between prints unless a report says otherwise. QtCore only; UI thread only.

#include "core/base/Outcome.h"
#include "platform/report/PageSetup.h"
#include "reports/ReportFilters.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class ClientDataSet;
class DbConnection;
class Report;
class SqlProvider;
class SqlQuery;

// The statement a report runs, its typed values bound.
struct ReportStatement {
    QString sql;
    QVariantMap params;
};

// Builds a report's statement: a fixed SELECT, then conditions joined with WHERE /
// AND. Every typed code goes in as a bound parameter; a code that is no key makes
// the statement match nothing (failed()), and the report answers that nothing was
// found without running it.
class ReportStatementBuilder final
{
public:
    explicit ReportStatementBuilder(QString select);
    // A condition of the report's own, with its values.
    ReportStatementBuilder& where(const QString& condition, const QVariantMap& params = {});
    // Values of parameters the fixed SELECT names itself.
    ReportStatementBuilder& bind(const QVariantMap& params);
    // "column = :param" with the typed code, only when a code was typed.
    ReportStatementBuilder& code(const QString& column, const QString& param, const QString& typed);
    bool failed() const { return m_failed; }
    std::optional<ReportStatement> finish(const QString& orderBy = QString()) const;

private:
    ReportStatement m_statement;
    bool m_hasWhere = false;
    bool m_failed = false;
};

class FixedReport : public QObject
{
public:
    explicit FixedReport(DbConnection& connection, QObject* parent = nullptr);
    ~FixedReport() override;

    DbConnection& connection() const { return m_connection; }

    SqlQuery* qryAux;
    SqlProvider* dspAux;
    ClientDataSet* cdsAux;

    // The component name and the title printed in the page header.
    virtual QString Name() const = 0;
    virtual QString Title() const = 0;
    virtual PageOrientation Orientation() const { return PageOrientation::Portrait; }

    // The filters' checks in order; the first refusal names its field. The base
    // checks the company, the start date and the end date.
    virtual Outcome Check(const ReportFilterValues& filters) const;
    // The base's checks, the start date's refusal saying `startMissing`.
    static Outcome CheckCompanyAndPeriod(const ReportFilterValues& filters, const QString& startMissing);
    // What the report does before its statement runs, once the checks passed (the
    // order discounts brought up to date): an outcome with a message is shown to the
    // user, and the print goes on whatever it says.
    virtual Outcome Prepare(const ReportFilterValues&) { return Outcome::Success(); }
    // The text under the title: "Período: <start> à <end>" unless the report prints
    // something else there (one date).
    virtual QString PeriodLabel(const ReportFilterValues& filters) const;
    // The statement of cdsAux; empty when a typed code can match nothing.
    virtual std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const = 0;
    // Before cdsAux opens, after it opened with rows, and on every way out of a print.
    virtual void BeforeOpen(const ReportFilterValues&) {}
    virtual void AfterOpen(const ReportFilterValues&) {}
    virtual void AfterPrint() {}
    // The report's groups, detail, totals and summary; the frame is declared already.
    // The report walks cdsAux and reads the company row as the pipeline "company".
    virtual void DeclareLayout(Report& report, const ReportFilterValues& filters) = 0;

protected:
    // A chain of this report's (the CFOP report's revenue).
    ClientDataSet* AddDataSet(const QString& name, const QString& sql = QString());

private:
    DbConnection& m_connection;
};

// Where a printed report goes and what the window does meanwhile: the hourglass
// while the report is built (on, then off on every way out), the device that
// shows the report (the preview, a printer, a PDF file), the box that shows what
// the report's preparation has to say, and what opens an exported spreadsheet
// (ExecuteFile, the desktop's program for it, when none is given).
struct ReportPrintView {
    std::function<void(bool on)> busy;
    std::function<void(const Report& report)> show;
    std::function<void(const Outcome& notice)> notice;
    std::function<bool(const QString& path)> open;
};

inline const QString kNoRowsInPeriod = QStringLiteral("Nenhum registro encontrado para esse período");

// The print pattern of every fixed report: the checks in order (Refused on the
// field to focus); the company row selected on `companies` (the connection
// module's company rows, opened when closed; may be null) for the header and the
// hourglass on; the report's preparation; the statement built from the filters,
// cdsAux opened with it; NotFound with kNoRowsInPeriod when it brings no row,
// otherwise, with kExcelSetting ticked, the rows exported (ExportToExcel's outcome),
// else the report laid out and handed to view.show. On every way out, a throw
// included, the company selection is switched off, the hourglass off and the
// report's AfterPrint run. What fails to open or to lay out throws (DbError,
// DataSetError, ReportError) and nothing is shown.
Outcome PrintFixedReport(FixedReport& report, const ReportFilterValues& filters, ClientDataSet* companies,
                         const ReportPrintView& view);

// The rows of `rows` copied into a spreadsheet (WriteDataSetSheet: every field in
// field order under its label, the records in the current index order) written to a
// new work file named after `title` in the user's own work folder (WorkDir), which
// `open` then opens (ExecuteFile when empty). Nothing for a closed or empty dataset;
// Failed, saying why, when the file cannot be written or no program could be
// started to open it (the file stays). Never throws.
Outcome ExportToExcel(const ClientDataSet& rows, const QString& title,
                      const std::function<bool(const QString& path)>& open = {});
