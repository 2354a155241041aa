#pragma once
// A band report declared in code: page set-up, the pipeline it walks and the ones it
// reads, its bands and groups, its totals. The same class describes a sub-report,
// which prints inside a band of its parent and reads its parent's pipelines by name.
// A report owns its bands, groups and sub-reports, never its pipelines. Laying it out
// (ReportEngine) does not change it, so one declaration prints any number of times.
// UI thread.
//
//     Report r(QStringLiteral("ppReport1"));
//     r.setPipeline(&sales);                       // walked row by row
//     r.addPipeline(QStringLiteral("company"), &company); // read at its current row
//     r.pageHeader().setHeight(20);
//     r.pageHeader().addLabel({60, 2, 90, 6}, QStringLiteral("Vendas ECF"));
//     r.pageHeader().addSystemValue({150, 2, 50, 4}, SystemValue::PageSetDesc);
//     ReportGroup& day = r.addGroup({QStringLiteral("SYS_DATE")});
//     day.footer().setHeight(5);
//     r.addSum(QStringLiteral("dayTotal"), QStringLiteral("VALOR_TOTAL"), TotalReset::perGroup(day.name()));
//     day.footer().addTotal({150, 0, 40, 4}, QStringLiteral("dayTotal")).setDisplayFormat(QStringLiteral(",0.00"));
//     r.detail().setHeight(4.5);
//     r.detail().addField({0, 0, 30, 4}, QStringLiteral("POS_CCF"));

#include "platform/report/PageSetup.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportContext.h"
#include "platform/report/ReportGroup.h"
#include "platform/report/ReportTotal.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class ReportPipeline;

class Report final
{
public:
    explicit Report(const QString& name = QString());
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const QString& name() const { return m_name; }
    // Title of the PDF file and of the print job; the report's name by default.
    QString documentName() const { return m_documentName.isEmpty() ? m_name : m_documentName; }
    void setDocumentName(const QString& name) { m_documentName = name; }

    PageSetup& page() { return m_page; }
    const PageSetup& page() const { return m_page; }

    // The pipeline whose rows the detail band prints, under a name other reports
    // (sub-reports) may use.
    void setPipeline(ReportPipeline* pipeline, const QString& name = QStringLiteral("main"));
    ReportPipeline* pipeline() const { return m_pipeline; }
    const QString& pipelineName() const { return m_pipelineName; }
    // A pipeline read at its current row.
    void addPipeline(const QString& name, ReportPipeline* pipeline);
    // This report's pipelines, then its parent's.
    ReportPipeline* findPipeline(const QString& name) const;
    const Report* parent() const { return m_parent; }

    ReportBand& title() { return m_title; }
    ReportBand& pageHeader() { return m_pageHeader; }
    ReportBand& detail() { return m_detail; }
    ReportBand& summary() { return m_summary; }
    ReportBand& pageFooter() { return m_pageFooter; }
    const ReportBand& title() const { return m_title; }
    const ReportBand& pageHeader() const { return m_pageHeader; }
    const ReportBand& detail() const { return m_detail; }
    const ReportBand& summary() const { return m_summary; }
    const ReportBand& pageFooter() const { return m_pageFooter; }

    // A new innermost group breaking on these fields.
    ReportGroup& addGroup(const QStringList& breakFields, const QString& name = QString());
    const std::deque<std::unique_ptr<ReportGroup>>& groups() const { return m_groups; }
    ReportGroup* findGroup(const QString& name) const;

    // Totals of this report's rows, printed by addTotal elements and read by rules.
    void addSum(const QString& name, const QString& field, TotalReset reset = TotalReset::report());
    void addSum(const QString& name, ReportTotalDef::ValueRule value, TotalReset reset = TotalReset::report());
    // Rows counted; with a rule, only the rows for which it returns true.
    void addCount(const QString& name, TotalReset reset = TotalReset::report(), ReportTotalDef::ValueRule when = {});
    const std::vector<ReportTotalDef>& totals() const { return m_totals; }

    // An element by its name, in any band, group or sub-report; nullptr when absent.
    ReportElement* findElement(const QString& name) const;

    // Lay the pages out twice, so "of M" is known: on by default whenever an element
    // prints the page count; a report whose rules read pageCount() turns it on.
    bool twoPass() const;
    void setTwoPass(bool on) { m_twoPass = on; }

    // The date and time the system values print; now, unless fixed.
    void setPrintDateTime(const QDateTime& when) { m_printDateTime = when; }
    const QDateTime& printDateTime() const { return m_printDateTime; }

private:
    friend class ReportBand;
    std::vector<const ReportBand*> bands() const;

    QString m_name;
    QString m_documentName;
    PageSetup m_page;
    ReportPipeline* m_pipeline = nullptr;
    QString m_pipelineName = QStringLiteral("main");
    QHash<QString, ReportPipeline*> m_pipelines; // upper-case name -> pipeline
    const Report* m_parent = nullptr;
    ReportBand m_title;
    ReportBand m_pageHeader;
    ReportBand m_detail;
    ReportBand m_summary;
    ReportBand m_pageFooter;
    std::deque<std::unique_ptr<ReportGroup>> m_groups;
    std::vector<ReportTotalDef> m_totals;
    bool m_twoPass = false;
    QDateTime m_printDateTime;
};
