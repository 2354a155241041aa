/*
 * Turns a report definition and the rows of its pipelines into laid-out pages, handing each one to
 * a sink. A Run is one pass: it walks the rows of the current Frame, opens and closes groups,
 * measures each band, breaks the page if needed and then draws. Sub-reports go through the same
 * walk with a Frame of their own. Measuring and printing share the pipelines' current row and the
 * current frame, so code that moves either must put it back. A two-pass report first runs without
 * a sink, just to learn the page count.
 */
#include "platform/report/ReportEngine.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/dataset/ValueOps.h"
#include "platform/report/BarcodeSymbol.h"
#include "platform/report/Report.h"
#include "platform/report/ReportContext.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportPageSink.h"
#include "platform/report/ReportPipeline.h"
#include "platform/report/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace {

// Layout works in millimetres; this much overlap is rounding, not overflow.
constexpr double kSlack = 0.001;
// Start value of Binding::index. A failed lookup is not stored, so any negative index means the
// field is looked up again on the next read.
constexpr int kUnresolved = -2;

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Group breaks: two nulls are the same group.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // A null against a real value is a break, so rows null, null, 5 make two groups.
    if (isNull(a) || isNull(b))
        return isNull(a) == isNull(b);
    return ValueOps::Equal(a, b, false);
}

// A data element bound to its pipeline; the field index is found on first use, so a
// pipeline that is still empty (a closed or rowless dataset) reads as nulls.
struct Binding {
    ReportPipeline* pipe = nullptr;
    QString pipeName;
    QString field;
    int index = kUnresolved;
};

// Gives the field's index, or -1 when there is nothing to read. Success is cached in the binding.
// A missing field throws only if the pipeline has rows; with none, the lookup is left open and
// tried again later.
int resolve(Binding& b)
{
    if (!b.pipe || b.field.isEmpty())
        return -1;
    if (b.index >= 0)
        return b.index;
    const int i = b.pipe->fieldIndex(b.field);
    if (i >= 0) {
        b.index = i;
        return i;
    }
    if (b.pipe->rowCount() > 0)
        throw ReportError(QStringLiteral("Campo '%1' não encontrado em '%2'").arg(b.field, b.pipeName));
    return -1;
}

// Reads the row the pipeline stands on now, so callers must have moved it to the wanted row first.
// An unbound or unresolved binding gives an invalid QVariant.
QVariant readValue(Binding& b)
{
    const int i = resolve(b);
    return i < 0 ? QVariant() : b.pipe->value(i);
}

QString readText(Binding& b)
{
    const int i = resolve(b);
    return i < 0 ? QString() : b.pipe->displayText(i);
}

struct ItemPlan {
    const ReportElement* element = nullptr;
    Binding data;
    double offset = 0; // top within its segment
};

// A band is laid out as fixed parts with the sub-reports between them: the part
// above the first sub-report, then each sub-report followed by what lies below it.
struct Segment {
    // Null for the first segment, which has no sub-report above it.
    const ReportElement* subBefore = nullptr;
    double top = 0;
    double height = 0;
    std::vector<ItemPlan> items;
    // Set when at least one item may grow; printSegment splits just these segments over several
    // pages.
    bool stretches = false;
};

struct BandPlan {
    std::vector<Segment> segments;
};

// The walking state of one report, root or sub-report. It lives on the stack of the function that
// walks it, while m_frame and m_frames hold plain pointers to it, so they must let go of it before
// that function returns.
struct Frame {
    const Report* report = nullptr;
    ReportPipeline* pipe = nullptr;
    Frame* parent = nullptr;
    double left = 0;
    // Pipeline row numbers that belong to this frame, in print order. rowPos indexes this list and
    // is not itself a pipeline row.
    std::vector<int> rows;
    int rowPos = -1;
    // One list of bindings per group, outermost group first.
    std::vector<std::vector<Binding>> groupKeys;
    // Runs parallel to the report's totals, as does `totals`: entry i of each belongs to
    // definition i.
    std::vector<Binding> totalFields;
    std::vector<TotalAccumulator> totals;
};

// The laid-out height of a fixed part, with the lines of its wrapping elements.
struct Measured {
    // At least the designed height of the segment; stretching items can only raise it.
    double height = 0;
    std::vector<QStringList> lines; // per item; empty for items that do not wrap
    std::vector<char> shown;        // per item: visible on this row
};

class Run;

// What visibility, text and total rules see of the run. It keeps no state but the Run reference
// and asks for m_frame at each call, so one object serves the root and every nested sub-report.
class RunContext final : public ReportContext
{
public:
    explicit RunContext(Run& run)
        : m_run(run)
    {
    }
    QVariant value(const QString& field) const override;
    QVariant value(const QString& pipeline, const QString& field) const override;
    QString text(const QString& field) const override;
    QVariant total(const QString& name) const override;
    int pageNo() const override;
    int pageCount() const override;
    int rowNo() const override;
    ReportDevice device() const override;
    QDateTime printDateTime() const override;

private:
    Run& m_run;
};

// One pass over the report. Totals, plans and page state belong to the pass, so a second pass
// needs a new Run.
class Run final
{
public:
    Run(const Report& report, TextMeasurer& measurer, ReportPageSink* sink, ReportDevice device, int pageCount,
        const QDateTime& now)
        : m_root(report)
        , m_measure(measurer)
        , m_sink(sink)
        , m_device(device)
        , m_pageCount(pageCount)
        , m_now(now)
        , m_ctx(*this)
    {
    }

    int execute();

private:
    friend class RunContext;

    // Without a sink the layout still takes its page breaks, but no items are built. Code that
    // moves m_y or starts a page must therefore not depend on this.
    bool emitting() const { return m_sink != nullptr; }

    Frame makeFrame(const Report& report, Frame* parent, double left, const ReportElement* link);
    BandPlan& plan(const ReportBand& band);
    Binding bind(const ReportElement& e);

    // The rule runs again on each call, against the current frame and row. Callers must set both
    // before asking.
    bool shown(const ReportElement& e) const
    {
        return e.visible() && (!e.visibleRule() || e.visibleRule()(m_ctx));
    }
    bool shown(const ReportBand& b) const
    {
        return !b.isEmpty() && b.visible() && (!b.visibleRule() || b.visibleRule()(m_ctx));
    }

    // --- flow ---
    void walk(Frame& f);
    void startGroup(Frame& f, int level, int k);
    int breakLevel(Frame& f, int k);
    void accumulate(Frame& f);
    void printBand(const ReportBand& band, const std::function<void()>& beforeDraw = {});
    void printSegment(Segment& s, const std::function<void()>& beforeDraw);
    void printSubReport(const ReportElement& e);
    void ensureSpace(double height);
    void startPage();
    void endPage();
    // The order matters: endPage still needs the old page number for the footer, and startPage
    // raises it.
    void newPage()
    {
        endPage();
        startPage();
    }
    void printPageBand(const ReportBand& band, double y);

    // --- measuring ---
    Measured measureSegment(Segment& s, bool allLines);
    double measureBand(const ReportBand& band);
    // The height of the group instance starting at row k; `end` gets the row after it.
    // The height of the group starting at row k; with a limit, the walk stops once
    // the height passes it (a group taller than a page needs no more measuring).
    double measureGroup(Frame& f, int level, int k, int* end = nullptr, double limit = -1);
    double measureSubReport(const ReportElement& e);
    double measureWalk(Frame& f);

    // --- drawing ---
    void drawSegment(Segment& s, const Measured& m, double y);
    void drawItem(ItemPlan& it, const QRectF& rect, const QStringList* lines, int firstLine, int lineCount);
    QString elementText(ItemPlan& it);
    QString systemText(const ReportElement& e) const;
    QVariant totalValue(const QString& name) const;
    double lineHeight(const ReportFont& font)
    {
        return m_measure.lineHeight(font);
    }

    std::vector<QVariant> keysAt(Frame& f);

    // Held by reference, as is the measurer: both must outlive the run.
    const Report& m_root;
    TextMeasurer& m_measure;
    ReportPageSink* m_sink;
    ReportDevice m_device;
    int m_pageCount;
    QDateTime m_now;
    RunContext m_ctx;

    QSizeF m_pageSize;
    QMarginsF m_margins;
    // The first y below the page header. It is set anew on each page, since the header may stretch
    // or be hidden.
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    ReportPage m_page;
    int m_pageNo = 0;
    double m_y = 0;
    // True once something with height was printed in the body of this page. Page breaks ask for
    // it, so that an untouched page is not left behind blank.
    bool m_bodyUsed = false;

    // The frame whose report, row and left edge apply now. bind, the rules and the drawing all
    // read it.
    Frame* m_frame = nullptr;
    Frame* m_rootFrame = nullptr;
    // Frames being printed, root first. startPage clears the page totals of each, so a
    // sub-report's page totals restart as well.
    std::vector<Frame*> m_frames;
    // Keyed by band address. References into an unordered_map survive later insertions, so
    // printBand can keep its plan while a nested sub-report adds plans of its own.
    std::unordered_map<const ReportBand*, BandPlan> m_plans;
    // The last symbol made for each element with the data it came from.
    std::unordered_map<const ReportElement*, std::pair<QString, std::shared_ptr<const BarcodeSymbol>>> m_barcodes;
};

// --- context -----------------------------------------------------------------

QVariant RunContext::value(const QString& field) const
{
    Frame* f = m_run.m_frame;
    // A temporary binding, so the field name is looked up on each call. Elements keep theirs in
    // the band plan and look it up once.
    Binding b{f->pipe, f->report->pipelineName(), field};
    return readValue(b);
}

QVariant RunContext::value(const QString& pipeline, const QString& field) const
{
    // Searched in the current frame's report. The value comes from whatever row that pipeline
    // stands on; nothing here lines it up with the frame's own row.
    ReportPipeline* p = m_run.m_frame->report->findPipeline(pipeline);
    if (!p)
        throw ReportError(QStringLiteral("Pipeline '%1' não encontrado no relatório '%2'").arg(pipeline, m_run.m_frame->report->name()));
    Binding b{p, pipeline, field};
    return readValue(b);
}

QString RunContext::text(const QString& field) const
{
    Frame* f = m_run.m_frame;
    Binding b{f->pipe, f->report->pipelineName(), field};
    return readText(b);
}

QVariant RunContext::total(const QString& name) const
{
    return m_run.totalValue(name);
}

int RunContext::pageNo() const
{
    return m_run.m_pageNo;
}

int RunContext::pageCount() const
{
    return m_run.m_pageCount;
}

int RunContext::rowNo() const
{
    // One-based within the frame. Before the first row rowPos is -1, so a report title sees 0.
    return m_run.m_frame->rowPos + 1;
}

ReportDevice RunContext::device() const
{
    return m_run.m_device;
}

QDateTime RunContext::printDateTime() const
{
    return m_run.m_now;
}

// --- set-up --------------------------------------------------------------------

Frame Run::makeFrame(const Report& report, Frame* parent, double left, const ReportElement* link)
{
    Frame f;
    f.report = &report;
    f.pipe = report.pipeline();
    f.parent = parent;
    f.left = left;
    const int n = f.pipe ? f.pipe->rowCount() : 0;
    const QString pipeName = report.pipelineName();

    // With a master link, a row is kept when every linked field pair matches. If the pipeline has
    // no rows, the other branch leaves the list empty.
    if (link && !link->masterLink().isEmpty() && n > 0) {
        // The master values are copied before the detail pipeline moves, because both may be the
        // same pipeline and the scan below would change the row they are read from.
        std::vector<QVariant> masterValues;
        std::vector<Binding> detailFields;
        for (const auto& [masterField, detailField] : link->masterLink()) {
            Binding m{parent->pipe, parent->report->pipelineName(), masterField};
            masterValues.push_back(readValue(m));
            detailFields.push_back(Binding{f.pipe, pipeName, detailField});
        }
        // For example, with master value 7 and detail values 5, 7, 7 the frame gets rows 1 and 2.
        // The scan leaves the pipeline on its last row, so it must be moved again before a row is
        // read.
        for (int j = 0; j < n; ++j) {
            f.pipe->moveTo(j);
            bool match = true;
            for (size_t i = 0; i < detailFields.size() && match; ++i)
                match = sameValue(readValue(detailFields[i]), masterValues[i]);
            if (match)
                f.rows.push_back(j);
        }
    } else {
        f.rows.resize(size_t(n));
        for (int j = 0; j < n; ++j)
            f.rows[size_t(j)] = j;
    }

    for (const auto& g : report.groups()) {
        std::vector<Binding> keys;
        for (const QString& field : g->breakFields())
            keys.push_back(Binding{f.pipe, pipeName, field});
        f.groupKeys.push_back(std::move(keys));
    }
    for (const ReportTotalDef& t : report.totals()) {
        // Caught at set-up, since startGroup matches by name and would simply find no group to
        // reset such a total.
        if (t.reset.scope == TotalReset::Scope::Group && !report.findGroup(t.reset.group))
            throw ReportError(QStringLiteral("O total '%1' é reiniciado pelo grupo '%2', que não existe").arg(t.name, t.reset.group));
        // A total with a rule gets an empty field name, which resolve answers with -1 instead of a
        // lookup error.
        f.totalFields.push_back(Binding{f.pipe, pipeName, t.rule ? QString() : t.field});
    }
    f.totals.resize(report.totals().size());
    // Break and total fields are read on every row; a wrong name shows at once.
    for (auto& keys : f.groupKeys)
        for (Binding& b : keys)
            resolve(b);
    for (Binding& b : f.totalFields)
        resolve(b);
    return f;
}

// Ties an element to its own pipeline or, if it names none, to that of the current frame. An
// element without a field gets an unbound Binding that reads as null.
Binding Run::bind(const ReportElement& e)
{
    Binding b;
    if (e.field().isEmpty())
        return b;
    b.field = e.field();
    if (e.pipeline().isEmpty()) {
        b.pipe = m_frame->pipe;
        b.pipeName = m_frame->report->pipelineName();
    } else {
        b.pipe = m_frame->report->findPipeline(e.pipeline());
        b.pipeName = e.pipeline();
    }
    if (!b.pipe)
        throw ReportError(QStringLiteral("Pipeline '%1' não encontrado no relatório '%2'")
                              .arg(e.pipeline().isEmpty() ? m_frame->report->pipelineName() : e.pipeline(), m_frame->report->name()));
    return b;
}

// Splits a band into segments on first use and keeps the result for the whole pass. The bindings
// come from m_frame, so the frame of the report that owns the band must be current at that first
// call.
BandPlan& Run::plan(const ReportBand& band)
{
    auto found = m_plans.find(&band);
    if (found != m_plans.end())
        return found->second;

    // A sub-report element with no report attached neither splits the band nor becomes an item.
    std::vector<const ReportElement*> subs;
    for (const auto& e : band.elements())
        if (e->kind() == ElementKind::SubReport && e->subReport())
            subs.push_back(e.get());
    // The segment heights and the search below rely on this top-down order; the stable sort keeps
    // the element order for equal tops.
    std::stable_sort(subs.begin(), subs.end(), [](auto* a, auto* b) { return a->rect().top() < b->rect().top(); });

    BandPlan p;
    p.segments.resize(subs.size() + 1);
    for (size_t i = 0; i < p.segments.size(); ++i) {
        Segment& s = p.segments[i];
        s.subBefore = i == 0 ? nullptr : subs[i - 1];
        s.top = i == 0 ? 0 : subs[i - 1]->rect().bottom();
        // In a band 40 high with a sub-report from 10 to 25, the segments cover 0 to 10 and 25 to
        // 40. Where one sub-report starts above the bottom of the previous one, the part between
        // them gets height 0.
        const double end = i < subs.size() ? subs[i]->rect().top() : band.height();
        s.height = std::max(0.0, end - s.top);
    }
    for (const auto& e : band.elements()) {
        if (e->kind() == ElementKind::SubReport)
            continue;
        // An item goes below the last sub-report that starts at or above it. With a sub-report
        // from 10 to 25, an item at 28 gets offset 3, and one at 12, beside the sub-report, is
        // clamped to 0 and prints right under it.
        size_t seg = 0;
        while (seg < subs.size() && subs[seg]->rect().top() <= e->rect().top())
            ++seg;
        Segment& s = p.segments[seg];
        ItemPlan it;
        it.element = e.get();
        it.data = bind(*e);
        it.offset = std::max(0.0, e->rect().top() - s.top);
        s.stretches = s.stretches || e->stretch();
        s.items.push_back(std::move(it));
    }
    return m_plans.emplace(&band, std::move(p)).first->second;
}

// --- flow ------------------------------------------------------------------------

int Run::execute()
{
    m_pageSize = m_root.page().pageSize();
    m_margins = m_root.page().margins;
    // The footer's designed height is set aside on each page, whether or not the footer is shown
    // there. With a page of 297, a margin of 10 and a footer of 12, the body ends at 275.
    m_bodyBottom = m_pageSize.height() - m_margins.bottom() - m_root.pageFooter().height();

    Frame root = makeFrame(m_root, nullptr, m_margins.left(), nullptr);
    m_rootFrame = &root;
    m_frame = &root;
    // Must come before startPage, which resets the page totals of the frames in this list.
    m_frames.push_back(&root);
    // The page header of the first page shows the first row, as the detail will.
    if (!root.rows.empty())
        root.pipe->moveTo(root.rows.front());
    startPage();
    walk(root);
    endPage();
    return m_pageNo;
}

// Prints a frame from title to summary. `level` is the outermost group to open at the current row:
// 0 on the first row, which opens them all, and afterwards the level that breakLevel found.
void Run::walk(Frame& f)
{
    const Report& r = *f.report;
    printBand(r.title());
    const int n = int(f.rows.size());
    const int groups = int(r.groups().size());
    int level = 0;
    for (int k = 0; k < n; ++k) {
        f.rowPos = k;
        f.pipe->moveTo(f.rows[size_t(k)]);
        for (int g = level; g < groups; ++g)
            startGroup(f, g, k);
        // The row is added to the totals after any page break for its first segment but before
        // that segment is drawn. Page totals thus count the row on its new page, and a running
        // total drawn in the detail includes it.
        printBand(r.detail(), [&] { accumulate(f); });
        // After the last row level 0 closes every group. Footers go from innermost to outermost:
        // with three groups and level 1, footers 2 and 1 print, then the next row opens 1 and 2.
        level = k + 1 < n ? breakLevel(f, k) : 0;
        for (int g = groups - 1; g >= level; --g)
            printBand(r.groups()[size_t(g)]->footer());
    }
    printBand(r.summary());
}

// The keys of all levels in one flat list. Readers step through groupKeys in the same order with a
// running position, so that order must not change on one side alone.
std::vector<QVariant> Run::keysAt(Frame& f)
{
    std::vector<QVariant> keys;
    for (auto& level : f.groupKeys)
        for (Binding& b : level)
            keys.push_back(readValue(b));
    return keys;
}

// The outermost group whose fields differ between row k and the next one (the
// number of groups when none does). Leaves the pipeline on row k when a group ends,
// so its footer shows the group's last row.
int Run::breakLevel(Frame& f, int k)
{
    const int groups = int(f.groupKeys.size());
    if (groups == 0)
        return 0;
    // Read before the move, as readValue sees just the current row. The caller must make sure that
    // row k + 1 exists.
    const std::vector<QVariant> here = keysAt(f);
    f.pipe->moveTo(f.rows[size_t(k) + 1]);
    const std::vector<QVariant> next = keysAt(f);
    size_t pos = 0;
    // The outermost difference wins: from (A, 1) to (A, 2) gives 1, from (A, 1) to (B, 1) gives 0,
    // which ends the inner group too although its own key is unchanged.
    for (int g = 0; g < groups; ++g)
        for (size_t i = 0; i < f.groupKeys[size_t(g)].size(); ++i, ++pos)
            if (!sameValue(here[pos], next[pos])) {
                f.pipe->moveTo(f.rows[size_t(k)]);
                return g;
            }
    return groups;
}

void Run::startGroup(Frame& f, int level, int k)
{
    const ReportGroup& g = *f.report->groups()[size_t(level)];
    const auto& defs = f.report->totals();
    // Group totals are cleared when the next group opens rather than when one closes, so the
    // footer of the finished group still had its full sums.
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].reset.scope == TotalReset::Scope::Group && defs[i].reset.group == g.name())
            f.totals[i].reset();

    // Neither the first row nor an unused page causes a break, so no blank page comes out.
    if (g.newPage() && k > 0 && m_bodyUsed)
        newPage();
    // A group that does not fit the rest of the page moves to a new one if it fits there. A taller
    // group stays, unless its header and first detail do not fit. With a body of 200 and 60 left,
    // a group of 90 moves; one of 300 with a header of 10 and a detail of 6 starts here.
    if (g.keepTogether() && m_bodyUsed) {
        const double remaining = m_bodyBottom - m_y;
        const double page = m_bodyBottom - m_bodyTop + kSlack;
        // Beyond `page` the exact height no longer matters, so the limit may cut the measuring
        // short.
        const double whole = measureGroup(f, level, k, nullptr, page);
        if (whole > remaining + kSlack) {
            if (whole <= page)
                newPage();
            else if (measureBand(g.header()) + measureBand(f.report->detail()) > remaining + kSlack)
                newPage();
        }
    }
    printBand(g.header());
}

// Adds the current row to each total. For a count, the rule is a filter; for other kinds it
// supplies the value in place of the field.
void Run::accumulate(Frame& f)
{
    const auto& defs = f.report->totals();
    for (size_t i = 0; i < defs.size(); ++i) {
        const ReportTotalDef& d = defs[i];
        if (d.kind == ReportTotalDef::Kind::Count) {
            if (!d.rule || d.rule(m_ctx).toBool())
                f.totals[i].count();
        } else {
            f.totals[i].add(d.rule ? d.rule(m_ctx) : readValue(f.totalFields[i]));
        }
    }
}

void Run::printBand(const ReportBand& band, const std::function<void()>& beforeDraw)
{
    if (!shown(band)) {
        // A hidden detail must still be counted, so the totals do not depend on whether the band
        // prints.
        if (beforeDraw)
            beforeDraw();
        return;
    }
    BandPlan& p = plan(band);
    for (size_t i = 0; i < p.segments.size(); ++i) {
        Segment& s = p.segments[i];
        if (s.subBefore)
            printSubReport(*s.subBefore);
        // Passed with the first segment alone, so it runs once per band and before the band's
        // sub-reports.
        printSegment(s, i == 0 ? beforeDraw : std::function<void()>());
    }
}

// Measures, makes room, runs the callback and draws, in that order. Fixed-height wrapping texts
// are wrapped just when drawing, since they do not change the height.
void Run::printSegment(Segment& s, const std::function<void()>& beforeDraw)
{
    Measured m = measureSegment(s, emitting());
    ensureSpace(m.height);
    if (beforeDraw)
        beforeDraw();
    // A segment that fits is drawn in one piece, and so is one that cannot stretch, whatever its
    // height. A segment of height 0 leaves the page counted as unused.
    if (m_y + m.height <= m_bodyBottom + kSlack || !s.stretches) {
        drawSegment(s, m, m_y);
        m_y += m.height;
        m_bodyUsed = m_bodyUsed || m.height > 0;
        return;
    }

    // Taller than a whole page: the wrapping texts go on over the next pages, line by
    // line, rather than be cut.
    std::vector<int> done(s.items.size(), 0);
    double y0 = m_y;
    double end = m_y;
    bool first = true;
    for (;;) {
        bool left = false;
        for (size_t i = 0; i < s.items.size(); ++i) {
            ItemPlan& it = s.items[i];
            const ReportElement& e = *it.element;
            if (!m.shown[i])
                continue;
            // Just these items continue on later pages; the rest are drawn once, on the first.
            const bool flows = e.stretch() && e.wordWrap();
            if (!flows) {
                if (first && emitting())
                    drawItem(it, QRectF(m_frame->left + e.rect().left(), y0 + it.offset, e.rect().width(), e.rect().height()),
                             m.lines[i].isEmpty() ? nullptr : &m.lines[i], 0, int(m.lines[i].size()));
                if (first)
                    end = std::max(end, y0 + it.offset + e.rect().height());
                continue;
            }
            const QStringList& lines = m.lines[i];
            const int remaining = int(lines.size()) - done[size_t(i)];
            if (remaining <= 0)
                continue;
            // The offset counts on the first page. Later pages go on from the top of the body.
            const double top = first ? y0 + it.offset : y0;
            const double lh = lineHeight(e.font());
            // Whole lines that fit above the body's end. With a body of 200, an offset of 10 and
            // lines of 4, a text of 100 lines prints 47, then 50, then 3.
            int fit = lh > 0 ? int(std::floor((m_bodyBottom - top + kSlack) / lh)) : remaining;
            // On a later page at least one line is placed even if it is taller than the body, so
            // each pass makes progress and the loop ends.
            if (!first)
                fit = std::max(fit, 1);
            fit = std::min(fit, remaining);
            if (fit > 0 && emitting())
                drawItem(it, QRectF(m_frame->left + e.rect().left(), top, e.rect().width(), fit * lh), &lines, done[size_t(i)], fit);
            done[size_t(i)] += fit;
            end = std::max(end, top + fit * lh);
            left = left || done[size_t(i)] < int(lines.size());
        }
        if (!left)
            break;
        m_y = end;
        m_bodyUsed = true;
        newPage();
        y0 = m_y;
        end = m_y;
        first = false;
    }
    // The lowest point reached on the last page, so what follows prints under the longest text.
    m_y = end;
    m_bodyUsed = true;
}

void Run::printSubReport(const ReportElement& e)
{
    if (!shown(e))
        return;
    // The visibility rule above ran in the parent's frame; from the walk on, the sub-report's own
    // frame is current.
    const Report& sub = *e.subReport();
    Frame* parent = m_frame;
    // A sub-report may walk its parent's own pipeline; the parent's row comes back.
    const int parentRow = parent->pipe ? parent->pipe->currentRow() : -1;
    // Left edges add up through the nesting: a margin of 10 and an element at 15 put the
    // sub-report at 25.
    Frame f = makeFrame(sub, parent, parent->left + e.rect().left(), &e);
    if (f.rows.empty() && !e.printWhenEmpty())
        return;
    m_frames.push_back(&f);
    m_frame = &f;
    walk(f);
    m_frame = parent;
    m_frames.pop_back();
    if (parentRow >= 0)
        parent->pipe->moveTo(parentRow);
}

// Starts a new page if the height does not fit and this page is in use. On an unused page a break
// would gain no room, so the block is left where it is.
void Run::ensureSpace(double height)
{
    if (m_y + height <= m_bodyBottom + kSlack)
        return;
    if (m_bodyUsed)
        newPage();
}

void Run::startPage()
{
    ++m_pageNo;
    if (emitting()) {
        m_page.number = m_pageNo;
        m_page.count = m_pageCount;
        m_page.size = m_pageSize;
        m_page.items.clear();
    }
    // Done before the header is drawn, so a page total shown there starts empty.
    for (Frame* f : m_frames) {
        const auto& defs = f->report->totals();
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].reset.scope == TotalReset::Scope::Page)
                f->totals[i].reset();
    }
    m_y = m_margins.top();
    // The break may come from deep inside a sub-report, but the page header belongs to the root
    // report and must bind to its fields and totals.
    Frame* saved = m_frame;
    m_frame = m_rootFrame;
    const ReportBand& header = m_root.pageHeader();
    if (shown(header)) {
        // The height comes from measuring because printPageBand does nothing in the counting pass,
        // and m_y has to move down in both.
        const double h = measureBand(header);
        printPageBand(header, m_y);
        m_y += h;
    }
    m_frame = saved;
    m_bodyTop = m_y;
    m_bodyUsed = false;
}

void Run::endPage()
{
    Frame* saved = m_frame;
    m_frame = m_rootFrame;
    // Drawn in the space execute kept free below the body, again with the root frame current.
    if (shown(m_root.pageFooter()))
        printPageBand(m_root.pageFooter(), m_bodyBottom);
    m_frame = saved;
    if (emitting())
        m_sink->addPage(m_page);
    m_page.items.clear();
}

// Page headers and footers print where the page puts them; sub-reports are not laid
// out in them.
void Run::printPageBand(const ReportBand& band, double y)
{
    if (!emitting())
        return;
    BandPlan& p = plan(band);
    // Segments are stacked by measured height, so one that stretches pushes down those after it.
    double top = y;
    for (Segment& s : p.segments) {
        Measured m = measureSegment(s, true);
        drawSegment(s, m, top);
        top += m.height;
    }
}

// --- measuring -------------------------------------------------------------------

Measured Run::measureSegment(Segment& s, bool allLines)
{
    Measured m;
    m.height = s.height;
    m.lines.resize(s.items.size());
    m.shown.resize(s.items.size(), 1);
    for (size_t i = 0; i < s.items.size(); ++i) {
        ItemPlan& it = s.items[i];
        const ReportElement& e = *it.element;
        // Kept with the lines so that drawing uses the same answer as the height did.
        m.shown[i] = shown(e) ? 1 : 0;
        // `allLines` also wraps texts of fixed height. Drawing needs their lines; a height alone
        // does not.
        if (!m.shown[i] || !e.wordWrap() || (!e.stretch() && !allLines))
            continue;
        m.lines[i] = WrapText(elementText(it), e.rect().width(), e.font(), m_measure);
        if (!e.stretch())
            continue;
        // The space designed below the item is kept when it grows. In a segment of 20, an item at
        // 2 with height 5 and four lines of 4 grows to 16; with the 13 below it the segment
        // becomes 31. The tallest result wins, and items do not push each other down.
        const double grown = std::max(e.rect().height(), m.lines[i].size() * lineHeight(e.font()));
        const double below = std::max(0.0, s.height - it.offset - e.rect().height());
        m.height = std::max(m.height, it.offset + grown + below);
    }
    return m;
}

// Adds up the same parts as printBand for the current row, without drawing or touching the totals.
// The two must stay in step, or keep-together decisions will not match what is printed.
double Run::measureBand(const ReportBand& band)
{
    if (!shown(band))
        return 0;
    double h = 0;
    for (Segment& s : plan(band).segments) {
        if (s.subBefore)
            h += measureSubReport(*s.subBefore);
        h += measureSegment(s, false).height;
    }
    return h;
}

// Plays through the rows of one group and the groups inside it, adding headers, details and
// footers. With keys (A, 1), (A, 1), (A, 2), (B, 1), level 0 and k = 0, it takes three rows,
// closing and reopening the inner group before the third, and sets `end` to 3. Row k must exist.
double Run::measureGroup(Frame& f, int level, int k, int* end, double limit)
{
    const Report& r = *f.report;
    const int groups = int(r.groups().size());
    const int n = int(f.rows.size());
    const int saved = f.rowPos;
    auto moveTo = [&](int j) {
        f.rowPos = j;
        f.pipe->moveTo(f.rows[size_t(j)]);
    };
    double h = 0;
    std::vector<QVariant> prev;
    int j = k;
    for (; j < n; ++j) {
        moveTo(j);
        std::vector<QVariant> keys = keysAt(f);
        int from = level;
        if (j > k) {
            size_t pos = 0;
            int changed = groups;
            for (int g = 0; g < groups && changed == groups; ++g)
                for (size_t i = 0; i < f.groupKeys[size_t(g)].size(); ++i, ++pos)
                    if (!sameValue(prev[pos], keys[pos])) {
                        changed = g;
                        break;
                    }
            // A change at this level or further out means that row j belongs to the next group.
            if (changed <= level)
                break;
            // Inner groups ended on the row before. Their footers are measured there, because
            // visibility and text depend on the current row.
            if (changed < groups) {
                moveTo(j - 1);
                for (int g = groups - 1; g >= changed; --g)
                    h += measureBand(r.groups()[size_t(g)]->footer());
                moveTo(j);
            }
            // When no key changed this equals `groups`, so no header is added.
            from = changed;
        }
        for (int g = from; g < groups; ++g)
            h += measureBand(r.groups()[size_t(g)]->header());
        h += measureBand(r.detail());
        // An early exit leaves `end` unset, so a caller that needs it must pass no limit.
        if (limit >= 0 && h > limit) {
            moveTo(saved >= 0 ? saved : k);
            return h;
        }
        prev = std::move(keys);
    }
    moveTo(j - 1);
    for (int g = groups - 1; g >= level; --g)
        h += measureBand(r.groups()[size_t(g)]->footer());
    // A frame that has not started walking has no row to go back to and is left on row k.
    moveTo(saved >= 0 ? saved : k);
    if (end)
        *end = j;
    return h;
}

// Builds a frame of its own and drops it afterwards; printing works out the rows again. The frame
// is not put into m_frames, since no page starts while measuring.
double Run::measureSubReport(const ReportElement& e)
{
    if (!shown(e))
        return 0;
    const Report& sub = *e.subReport();
    Frame* parent = m_frame;
    const int parentRow = parent->pipe ? parent->pipe->currentRow() : -1;
    Frame f = makeFrame(sub, parent, parent->left + e.rect().left(), &e);
    double h = 0;
    // The same condition as in printSubReport, so an empty sub-report takes up height just when it
    // would print.
    if (!f.rows.empty() || e.printWhenEmpty()) {
        m_frame = &f;
        h = measureWalk(f);
        m_frame = parent;
    }
    if (parentRow >= 0)
        parent->pipe->moveTo(parentRow);
    return h;
}

double Run::measureWalk(Frame& f)
{
    const Report& r = *f.report;
    double h = measureBand(r.title());
    const int n = int(f.rows.size());
    if (r.groups().empty()) {
        for (int k = 0; k < n; ++k) {
            f.rowPos = k;
            f.pipe->moveTo(f.rows[size_t(k)]);
            h += measureBand(r.detail());
        }
    } else {
        // measureGroup writes the row after the group into k, and that is what moves this loop on.
        for (int k = 0; k < n;)
            h += measureGroup(f, 0, k, &k);
    }
    return h + measureBand(r.summary());
}

// --- drawing ---------------------------------------------------------------------

void Run::drawSegment(Segment& s, const Measured& m, double y)
{
    if (!emitting())
        return;
    for (size_t i = 0; i < s.items.size(); ++i) {
        if (!m.shown[i])
            continue;
        ItemPlan& it = s.items[i];
        const ReportElement& e = *it.element;
        QRectF rect(m_frame->left + e.rect().left(), y + it.offset, e.rect().width(), e.rect().height());
        if (e.wordWrap()) {
            const QStringList& lines = m.lines[i];
            // The frame grows to hold all the lines, but does not shrink below its designed
            // height.
            if (e.stretch())
                rect.setHeight(std::max(rect.height(), lines.size() * lineHeight(e.font())));
            drawItem(it, rect, &lines, 0, int(lines.size()));
        } else {
            drawItem(it, rect, nullptr, 0, 0);
        }
    }
}

// Builds one page item and adds it at the very end, so each early return leaves the page as it
// was. `lines` is null for text that does not wrap; otherwise firstLine and lineCount pick the
// part for this page.
void Run::drawItem(ItemPlan& it, const QRectF& rect, const QStringList* lines, int firstLine, int lineCount)
{
    const ReportElement& e = *it.element;
    PageItem item;
    item.rect = rect;
    item.font = e.font();
    item.alignment = e.alignment();
    item.penWidth = e.penWidth();
    switch (e.kind()) {
    case ElementKind::Line:
        item.kind = PageItem::Kind::Line;
        // The line is moved by as much as its element was: from (5, 2) in the band to (15, 102) on
        // the page is a shift of (10, 100).
        item.line = e.line().translated(rect.topLeft() - e.rect().topLeft());
        break;
    case ElementKind::Box:
        item.kind = PageItem::Kind::Box;
        break;
    case ElementKind::Image:
        item.kind = PageItem::Kind::Image;
        item.imageFit = e.imageFit();
        // A bound field comes first, then embedded data, then the file. A field with an empty
        // value does not fall back to the others; the image is left out.
        if (!e.field().isEmpty())
            item.imageData = readValue(it.data).toByteArray();
        else if (!e.imageData().isEmpty())
            item.imageData = e.imageData();
        else
            item.imageFile = e.imageFile();
        if (item.imageData.isEmpty() && item.imageFile.isEmpty())
            return;
        break;
    case ElementKind::Barcode: {
        const QString data = elementText(it).trimmed();
        if (data.isEmpty())
            return;
        auto& cached = m_barcodes[&e];
        // Encodes again when the data differs from the last symbol of this element. Pages share
        // the symbol by pointer, so replacing the cache entry leaves earlier pages intact.
        if (!cached.second || cached.first != data)
            cached = {data, std::make_shared<const BarcodeSymbol>(EncodeBarcode(e.barcodeType(), data))};
        item.kind = PageItem::Kind::Barcode;
        item.barcode = cached.second;
        if (e.showText() && !cached.second->square())
            item.text = cached.second->humanText;
        break;
    }
    case ElementKind::SubReport:
        return;
    default:
        if (lines) {
            if (lineCount <= 0)
                return;
            item.kind = PageItem::Kind::Lines;
            item.lineHeight = lineHeight(e.font());
            item.lines = lines->mid(firstLine, lineCount);
            if (!e.stretch()) {
                // A wrapping text that may not grow shows the lines its frame holds.
                const int fit = item.lineHeight > 0 ? int(std::floor((rect.height() + kSlack) / item.lineHeight)) : lineCount;
                // A frame of height 10 with lines of 4 shows two lines. At least one is shown,
                // even in a frame lower than a line.
                item.lines = item.lines.mid(0, std::max(fit, 1));
            }
            // A lone empty line is an empty text and adds nothing to the page; blank lines within
            // a longer text stay.
            if (item.lines.size() == 1 && item.lines.front().isEmpty())
                return;
        } else {
            item.kind = PageItem::Kind::Text;
            item.text = elementText(it);
            if (item.text.isEmpty())
                return;
        }
        break;
    }
    m_page.items.push_back(std::move(item));
}

// Gives the text of an element for the current row. A text rule overrides everything, whatever the
// kind.
QString Run::elementText(ItemPlan& it)
{
    const ReportElement& e = *it.element;
    if (e.textRule())
        return e.textRule()(m_ctx);
    switch (e.kind()) {
    case ElementKind::Label:
        return e.text();
    case ElementKind::Field:
    case ElementKind::Memo:
    case ElementKind::Barcode: {
        if (e.field().isEmpty())
            return e.text();
        // Barcodes encode the raw value, so display formats and masks do not apply to them.
        if (e.kind() == ElementKind::Barcode)
            return readValue(it.data).toString();
        // The element's display format comes before its edit mask; with neither, the pipeline's
        // own display text is used.
        if (!e.displayFormat().isEmpty())
            return DisplayFormat::FormatValue(e.displayFormat(), readValue(it.data));
        if (!e.editMask().isEmpty())
            return FormatMaskText(e.editMask(), readValue(it.data).toString().trimmed());
        return readText(it.data);
    }
    case ElementKind::Total:
        return DisplayFormat::FormatValue(e.displayFormat(), totalValue(e.totalName()));
    case ElementKind::SystemValue:
        return systemText(e);
    default:
        return QString();
    }
}

QString Run::systemText(const ReportElement& e) const
{
    const QString& format = e.displayFormat();
    switch (e.systemValue()) {
    case SystemValue::PageNumber:
        return QString::number(m_pageNo);
    case SystemValue::PageCount:
        // The count is 0 during the counting pass and in single-pass reports, and the text is then
        // empty.
        return m_pageCount > 0 ? QString::number(m_pageCount) : QString();
    case SystemValue::PageSetDesc:
        // With no count known, the current page stands in for it, so page 3 reads "Página 3 de 3".
        return QStringLiteral("Página %1 de %2").arg(m_pageNo).arg(m_pageCount > 0 ? m_pageCount : m_pageNo);
    case SystemValue::PrintDate:
        return DisplayFormat::FormatDateTime(format.isEmpty() ? QStringLiteral("dd/mm/yyyy") : format, m_now);
    case SystemValue::PrintTime:
        return DisplayFormat::FormatDateTime(format.isEmpty() ? QStringLiteral("hh:nn") : format, m_now);
    case SystemValue::PrintDateTime:
        return DisplayFormat::FormatDateTime(format.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn") : format, m_now);
    }
    return QString();
}

// Searches the current frame first and then its parents, so a sub-report can show a total of the
// report around it, and an inner total hides an outer one of the same name.
QVariant Run::totalValue(const QString& name) const
{
    for (const Frame* f = m_frame; f; f = f->parent) {
        const auto& defs = f->report->totals();
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].name == name)
                return defs[i].kind == ReportTotalDef::Kind::Count ? QVariant(f->totals[i].counted()) : f->totals[i].sum();
    }
    throw ReportError(QStringLiteral("Total '%1' não declarado no relatório '%2'").arg(name, m_frame->report->name()));
}

} // namespace

int ReportEngine::run(const Report& report, TextMeasurer& measurer, ReportPageSink& sink, ReportDevice device)
{
    // Taken once, so both passes and all pages carry the same date and time.
    const QDateTime now = report.printDateTime().isValid() ? report.printDateTime() : QDateTime::currentDateTime();
    int pageCount = 0;
    // The counting pass has no sink and a page count of 0; its last page number becomes the count
    // for the printing pass.
    if (report.twoPass()) {
        Run counting(report, measurer, nullptr, device, 0, now);
        pageCount = counting.execute();
    }
    // A new Run, so totals and page numbers start over instead of going on from the counting pass.
    Run run(report, measurer, &sink, device, pageCount, now);
    return run.execute();
}
