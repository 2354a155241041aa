#pragma once
// Test aids of the layout tests: a fixed-pitch measurer (a character is 0.2 mm per
// point wide, a line 0.5 mm per point tall: 8 pt gives 1.6 mm and 4 mm) and a sink
// that keeps every page's items.

#include "platform/report/ReportPage.h"
#include "platform/report/ReportPageSink.h"
#include "platform/report/TextMeasurer.h"
#include "platform/testsupport/QtTestPrinters.h"

#include <QStringList>

#include <vector>

class FixedMeasurer final : public TextMeasurer
{
public:
    double textWidth(const ReportFont& font, const QString& text) override { return text.size() * font.pointSize * 0.2; }
    double lineHeight(const ReportFont& font) override { return font.pointSize * 0.5; }
};

class PageRecorder final : public ReportPageSink
{
public:
    void addPage(const ReportPage& page) override { pages.push_back(page); }

    // The texts of one page in the order they were laid out (memo lines one by one).
    QStringList texts(size_t page) const
    {
        QStringList out;
        for (const PageItem& item : pages.at(page).items) {
            if (item.kind == PageItem::Kind::Text)
                out << item.text;
            else if (item.kind == PageItem::Kind::Lines)
                out << item.lines;
        }
        return out;
    }
    QStringList allTexts() const
    {
        QStringList out;
        for (size_t i = 0; i < pages.size(); ++i)
            out << texts(i);
        return out;
    }
    // The first item showing `text`, or nullptr.
    const PageItem* find(size_t page, const QString& text) const
    {
        for (const PageItem& item : pages.at(page).items)
            if ((item.kind == PageItem::Kind::Text && item.text == text) || (item.kind == PageItem::Kind::Lines && item.lines.contains(text)))
                return &item;
        return nullptr;
    }
    int pageOf(const QString& text) const
    {
        for (size_t i = 0; i < pages.size(); ++i)
            if (find(i, text))
                return int(i) + 1;
        return 0;
    }

    std::vector<ReportPage> pages;
};
