#pragma once
// A break of a report's rows on one or more fields: a header before the first row
// of each run of equal values and a footer after its last. Groups nest in the order
// they were added (the first is the outermost). Owned by its report.

#include "platform/report/ReportBand.h"

#include <QString>
#include <QStringList>

class ReportGroup final
{
public:
    ReportGroup(Report* owner, const QString& name, const QStringList& breakFields);

    // The name totals reset on (TotalReset::perGroup); by default the break fields
    // joined with ";".
    const QString& name() const { return m_name; }
    const QStringList& breakFields() const { return m_breakFields; }

    // The whole group on one page when it fits a page; a longer one at least starts
    // with its header and first row together.
    bool keepTogether() const { return m_keepTogether; }
    ReportGroup& setKeepTogether(bool on);
    // Every instance after the first starts a new page.
    bool newPage() const { return m_newPage; }
    ReportGroup& setNewPage(bool on);

    ReportBand& header() { return m_header; }
    const ReportBand& header() const { return m_header; }
    ReportBand& footer() { return m_footer; }
    const ReportBand& footer() const { return m_footer; }

private:
    QString m_name;
    QStringList m_breakFields;
    bool m_keepTogether = false;
    bool m_newPage = false;
    ReportBand m_header;
    ReportBand m_footer;
};
