/*
 * Creates a band's elements and hands each back by reference, so the caller can chain further
 * settings. The public add methods go through the private add, which appends to m_elements in
 * order of declaration, and then set what their kind needs. addSubReport also ties a nested report
 * to the band's owner, and findElement descends into such reports.
 */
#include "platform/report/ReportBand.h"

#include "platform/report/Report.h"

ReportBand::ReportBand(Report* owner)
    : m_owner(owner)
{
}

ReportBand::~ReportBand() = default;

ReportBand& ReportBand::setHeight(double millimetres)
{
    m_height = millimetres;
    return *this;
}

ReportBand& ReportBand::setVisible(bool on)
{
    m_visible = on;
    return *this;
}

ReportBand& ReportBand::setVisibleRule(VisibleRule rule)
{
    m_visibleRule = std::move(rule);
    return *this;
}

ReportElement& ReportBand::add(ElementKind kind, const QRectF& rect)
{
    // The element is held by pointer, so the reference returned stays valid while more elements
    // are added.
    m_elements.push_back(std::make_unique<ReportElement>(kind, rect));
    return *m_elements.back();
}

ReportElement& ReportBand::addLabel(const QRectF& rect, const QString& text)
{
    return add(ElementKind::Label, rect).setText(text);
}

ReportElement& ReportBand::addField(const QRectF& rect, const QString& field)
{
    return add(ElementKind::Field, rect).setField(QString(), field);
}

ReportElement& ReportBand::addField(const QRectF& rect, const QString& pipeline, const QString& field)
{
    return add(ElementKind::Field, rect).setField(pipeline, field);
}

ReportElement& ReportBand::addMemo(const QRectF& rect, const QString& field)
{
    return add(ElementKind::Memo, rect).setField(QString(), field);
}

ReportElement& ReportBand::addMemo(const QRectF& rect, const QString& pipeline, const QString& field)
{
    return add(ElementKind::Memo, rect).setField(pipeline, field);
}

ReportElement& ReportBand::addLine(const QLineF& line)
{
    // A line may be drawn in any direction, but its frame needs a positive size. From (50, 10) to
    // (10, 30) the raw width is -40; normalized, the frame starts at (10, 10) and measures 40 by
    // 20. The line itself keeps its direction.
    const QRectF bounds = QRectF(line.p1(), line.p2()).normalized();
    return add(ElementKind::Line, bounds).setLine(line);
}

ReportElement& ReportBand::addBox(const QRectF& rect)
{
    return add(ElementKind::Box, rect);
}

ReportElement& ReportBand::addImage(const QRectF& rect, const QString& pipeline, const QString& field)
{
    return add(ElementKind::Image, rect).setField(pipeline, field);
}

ReportElement& ReportBand::addImageFile(const QRectF& rect, const QString& path)
{
    return add(ElementKind::Image, rect).setImageFile(path);
}

ReportElement& ReportBand::addBarcode(const QRectF& rect, BarcodeType type, const QString& field)
{
    return add(ElementKind::Barcode, rect).setBarcodeType(type).setField(QString(), field);
}

ReportElement& ReportBand::addBarcode(const QRectF& rect, BarcodeType type, const QString& pipeline, const QString& field)
{
    return add(ElementKind::Barcode, rect).setBarcodeType(type).setField(pipeline, field);
}

ReportElement& ReportBand::addTotal(const QRectF& rect, const QString& totalName)
{
    // Only the horizontal side is given; setAlignment keeps the element's default top.
    return add(ElementKind::Total, rect).setTotalName(totalName).setAlignment(Qt::AlignRight);
}

ReportElement& ReportBand::addSystemValue(const QRectF& rect, SystemValue value)
{
    return add(ElementKind::SystemValue, rect).setSystemValue(value);
}

Report& ReportBand::addSubReport(const QRectF& rect, const QString& name)
{
    ReportElement& e = add(ElementKind::SubReport, rect).setName(name);
    auto sub = std::make_unique<Report>(name);
    // This link lets the sub-report find its parent's pipelines by name; without it findPipeline
    // would stop at the sub-report.
    sub->m_parent = m_owner;
    // The page is copied at this moment, so paper, orientation and margins should be set on the
    // parent first; later changes there do not reach the sub-report.
    sub->m_page = m_owner->m_page;
    e.setSubReport(std::move(sub));
    // The element now owns the report, so the reference lives as long as the element does.
    return *e.subReport();
}

ReportElement* ReportBand::findElement(const QString& name) const
{
    // The search goes depth first and the first match wins: an element is tested before the
    // contents of its sub-report, and those before the next element. A sub-report's name therefore
    // gives the element holding it. Names are compared with case.
    for (const auto& e : m_elements) {
        if (e->name() == name)
            return e.get();
        if (e->subReport())
            if (ReportElement* inner = e->subReport()->findElement(name))
                return inner;
    }
    return nullptr;
}
