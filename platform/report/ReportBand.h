#pragma once
// A horizontal strip of a report printed as one piece: the title, the page header
// and footer, a group's header or footer, the detail row or the summary. A band is
// never split across pages: one that does not fit what is left of the page goes to
// the next page. A band holding a stretching memo grows to show all its lines; a
// band holding a sub-report prints the part above it, then the sub-report's rows
// (across pages when needed), then the part below. Owned by its report.

#include "platform/report/ReportElement.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

class Report;
class ReportContext;

class ReportBand final
{
public:
    using VisibleRule = std::function<bool(const ReportContext&)>;

    explicit ReportBand(Report* owner);
    ~ReportBand();
    ReportBand(const ReportBand&) = delete;
    ReportBand& operator=(const ReportBand&) = delete;

    // Millimetres; a band without height and elements is not printed.
    double height() const { return m_height; }
    ReportBand& setHeight(double millimetres);
    bool isEmpty() const { return m_height <= 0 && m_elements.empty(); }

    bool visible() const { return m_visible; }
    ReportBand& setVisible(bool on);
    const VisibleRule& visibleRule() const { return m_visibleRule; }
    ReportBand& setVisibleRule(VisibleRule rule);

    ReportElement& addLabel(const QRectF& rect, const QString& text);
    // A field of the band's report pipeline, or of a named one.
    ReportElement& addField(const QRectF& rect, const QString& field);
    ReportElement& addField(const QRectF& rect, const QString& pipeline, const QString& field);
    // Word-wrapped and stretching; a memo field, or a fixed text through setText.
    ReportElement& addMemo(const QRectF& rect, const QString& field);
    ReportElement& addMemo(const QRectF& rect, const QString& pipeline, const QString& field);
    ReportElement& addLine(const QLineF& line);
    ReportElement& addBox(const QRectF& rect);
    ReportElement& addImage(const QRectF& rect, const QString& pipeline, const QString& field);
    ReportElement& addImageFile(const QRectF& rect, const QString& path);
    ReportElement& addBarcode(const QRectF& rect, BarcodeType type, const QString& field);
    ReportElement& addBarcode(const QRectF& rect, BarcodeType type, const QString& pipeline, const QString& field);
    ReportElement& addTotal(const QRectF& rect, const QString& totalName);
    ReportElement& addSystemValue(const QRectF& rect, SystemValue value);
    // A sub-report laid out in this band's flow; `rect` is the place it takes in the
    // band, its left edge and width those of the sub-report's bands. Its title and
    // summary print before and after its rows; page headers and footers stay the
    // parent's. Declare its bands on the report returned.
    Report& addSubReport(const QRectF& rect, const QString& name);

    const std::deque<std::unique_ptr<ReportElement>>& elements() const { return m_elements; }
    ReportElement* findElement(const QString& name) const;

private:
    ReportElement& add(ElementKind kind, const QRectF& rect);

    Report* m_owner;
    double m_height = 0;
    bool m_visible = true;
    VisibleRule m_visibleRule;
    std::deque<std::unique_ptr<ReportElement>> m_elements;
};
