/*
 * Keeps a group's settings beside its two bands, which share the report as owner; an empty name
 * falls back to the joined break fields.
 */
#include "platform/report/ReportGroup.h"

ReportGroup::ReportGroup(Report* owner, const QString& name, const QStringList& breakFields)
    : m_name(name.isEmpty() ? breakFields.join(QLatin1Char(';')) : name)
    , m_breakFields(breakFields)
    , m_header(owner)
    , m_footer(owner)
{
}

ReportGroup& ReportGroup::setKeepTogether(bool on)
{
    m_keepTogether = on;
    return *this;
}

ReportGroup& ReportGroup::setNewPage(bool on)
{
    m_newPage = on;
    return *this;
}
