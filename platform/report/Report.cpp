/*
 * Holds a report's declaration and answers lookups over it. Pipeline names are searched upward,
 * from a sub-report through m_parent, while elements are searched downward through the bands and
 * their sub-reports. Both findElement and twoPass walk the list made by bands(), so a band left
 * out of it is invisible to both.
 */
#include "platform/report/Report.h"

#include "platform/report/ReportPipeline.h"

// The fixed bands keep this address as their owner; it stays valid because a report cannot be
// copied.
Report::Report(const QString& name)
    : m_name(name)
    , m_title(this)
    , m_pageHeader(this)
    , m_detail(this)
    , m_summary(this)
    , m_pageFooter(this)
{
}

Report::~Report() = default;

void Report::setPipeline(ReportPipeline* pipeline, const QString& name)
{
    m_pipeline = pipeline;
    m_pipelineName = name;
}

void Report::addPipeline(const QString& name, ReportPipeline* pipeline)
{
    m_pipelines.insert(name.toUpper(), pipeline);
}

ReportPipeline* Report::findPipeline(const QString& name) const
{
    // The nearest report wins, and within one report the walked pipeline comes before an added one
    // of the same name. A name registered with a null pointer counts as absent, so the search goes
    // on to the parent.
    for (const Report* r = this; r; r = r->m_parent) {
        if (r->m_pipeline && name.compare(r->m_pipelineName, Qt::CaseInsensitive) == 0)
            return r->m_pipeline;
        if (ReportPipeline* p = r->m_pipelines.value(name.toUpper()))
            return p;
    }
    return nullptr;
}

ReportGroup& Report::addGroup(const QStringList& breakFields, const QString& name)
{
    // Each group is allocated separately, so a reference returned earlier survives later calls.
    // The order of the calls is the nesting order, outermost first.
    m_groups.push_back(std::make_unique<ReportGroup>(this, name, breakFields));
    return *m_groups.back();
}

ReportGroup* Report::findGroup(const QString& name) const
{
    // Unlike pipeline names, group names must match in case.
    for (const auto& g : m_groups)
        if (g->name() == name)
            return g.get();
    return nullptr;
}

void Report::addSum(const QString& name, const QString& field, TotalReset reset)
{
    ReportTotalDef t;
    t.name = name;
    t.field = field;
    t.reset = std::move(reset);
    m_totals.push_back(std::move(t));
}

void Report::addSum(const QString& name, ReportTotalDef::ValueRule value, TotalReset reset)
{
    ReportTotalDef t;
    t.name = name;
    t.rule = std::move(value);
    t.reset = std::move(reset);
    m_totals.push_back(std::move(t));
}

void Report::addCount(const QString& name, TotalReset reset, ReportTotalDef::ValueRule when)
{
    ReportTotalDef t;
    t.name = name;
    t.kind = ReportTotalDef::Kind::Count;
    t.rule = std::move(when);
    t.reset = std::move(reset);
    m_totals.push_back(std::move(t));
}

std::vector<const ReportBand*> Report::bands() const
{
    // The pointers lead into this report and its groups; the list is built afresh on each call, so
    // groups added later are included.
    std::vector<const ReportBand*> out{&m_title, &m_pageHeader, &m_detail, &m_summary, &m_pageFooter};
    for (const auto& g : m_groups) {
        out.push_back(&g->header());
        out.push_back(&g->footer());
    }
    return out;
}

ReportElement* Report::findElement(const QString& name) const
{
    for (const ReportBand* b : bands())
        if (ReportElement* e = b->findElement(name))
            return e;
    return nullptr;
}

bool Report::twoPass() const
{
    // The flag can only force two passes: turning it off does not override an element that prints
    // the page count.
    if (m_twoPass)
        return true;
    for (const ReportBand* b : bands())
        for (const auto& e : b->elements()) {
            if (e->kind() == ElementKind::SystemValue
                && (e->systemValue() == SystemValue::PageCount || e->systemValue() == SystemValue::PageSetDesc))
                return true;
            // A sub-report's pages are its parent's, so its need for the count becomes the
            // parent's too.
            if (e->subReport() && e->subReport()->twoPass())
                return true;
        }
    return false;
}
