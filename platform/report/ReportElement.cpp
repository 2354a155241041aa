/*
 * Stores what a declaration says about one printed thing; nothing is measured, loaded or drawn
 * here. One class serves every kind, and the setters do not look at the kind, so a value may be
 * set that the element has no use for. Most setters replace what was there, but setAlignment
 * merges with it and addMasterLink appends to it.
 */
#include "platform/report/ReportElement.h"

#include "platform/report/Report.h"

ReportElement::ReportElement(ElementKind kind, const QRectF& rect)
    : m_kind(kind)
    , m_rect(rect)
{
    // Only memos start out wrapping and growing; either can still be switched off by its setter
    // afterwards.
    if (kind == ElementKind::Memo) {
        m_wordWrap = true;
        m_stretch = true;
    }
}

// Defined here because the header only forward-declares Report, and deleting the owned sub-report
// needs its full type.
ReportElement::~ReportElement() = default;

ReportElement& ReportElement::setRect(const QRectF& rect)
{
    m_rect = rect;
    return *this;
}

ReportElement& ReportElement::setName(const QString& name)
{
    m_name = name;
    return *this;
}

ReportElement& ReportElement::setText(const QString& text)
{
    m_text = text;
    return *this;
}

ReportElement& ReportElement::setField(const QString& pipeline, const QString& field)
{
    // Both parts are replaced together, so a call with an empty pipeline name also drops one named
    // earlier.
    m_pipeline = pipeline;
    m_field = field;
    return *this;
}

ReportElement& ReportElement::setFont(const ReportFont& font)
{
    m_font = font;
    return *this;
}

ReportElement& ReportElement::setAlignment(Qt::Alignment alignment)
{
    // An alignment given only across keeps the top, and the other way round.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= m_alignment & Qt::AlignHorizontal_Mask;
    // Starting from left and top, AlignRight gives right and top; a following AlignVCenter then
    // gives right and centred, since each call replaces only the axis it names.
    if (!(alignment & Qt::AlignVertical_Mask))
        alignment |= m_alignment & Qt::AlignVertical_Mask;
    m_alignment = alignment;
    return *this;
}

ReportElement& ReportElement::setDisplayFormat(const QString& format)
{
    m_displayFormat = format;
    return *this;
}

ReportElement& ReportElement::setEditMask(const QString& mask)
{
    m_editMask = mask;
    return *this;
}

ReportElement& ReportElement::setWordWrap(bool on)
{
    m_wordWrap = on;
    return *this;
}

ReportElement& ReportElement::setStretch(bool on)
{
    m_stretch = on;
    return *this;
}

ReportElement& ReportElement::setTextRule(TextRule rule)
{
    m_textRule = std::move(rule);
    return *this;
}

ReportElement& ReportElement::setVisible(bool on)
{
    m_visible = on;
    return *this;
}

ReportElement& ReportElement::setVisibleRule(VisibleRule rule)
{
    // The rule is stored beside the fixed m_visible flag and neither setter changes the other; an
    // empty rule removes the earlier one.
    m_visibleRule = std::move(rule);
    return *this;
}

ReportElement& ReportElement::setLine(const QLineF& line)
{
    // The frame in m_rect is not recomputed. ReportBand::addLine derives it from the line, so a
    // line changed later needs setRect as well.
    m_line = line;
    return *this;
}

ReportElement& ReportElement::setPenWidth(double millimetres)
{
    m_penWidth = millimetres;
    return *this;
}

ReportElement& ReportElement::setImageData(const QByteArray& data)
{
    m_imageData = data;
    return *this;
}

ReportElement& ReportElement::setImageFile(const QString& path)
{
    // Bytes given through setImageData are left in place, as is any field named.
    m_imageFile = path;
    return *this;
}

ReportElement& ReportElement::setImageFit(ImageFit fit)
{
    m_imageFit = fit;
    return *this;
}

ReportElement& ReportElement::setBarcodeType(BarcodeType type)
{
    m_barcodeType = type;
    return *this;
}

ReportElement& ReportElement::setShowText(bool on)
{
    m_showText = on;
    return *this;
}

ReportElement& ReportElement::setTotalName(const QString& name)
{
    m_totalName = name;
    return *this;
}

ReportElement& ReportElement::setSystemValue(SystemValue value)
{
    m_systemValue = value;
    return *this;
}

void ReportElement::setSubReport(std::unique_ptr<Report> report)
{
    // Replacing a sub-report destroys the earlier one and ends the references to it.
    m_subReport = std::move(report);
}

ReportElement& ReportElement::addMasterLink(const QString& masterField, const QString& detailField)
{
    // Pairs accumulate, so two calls leave two links, in the order given.
    m_masterLink.append({masterField, detailField});
    return *this;
}

ReportElement& ReportElement::setPrintWhenEmpty(bool on)
{
    m_printWhenEmpty = on;
    return *this;
}
