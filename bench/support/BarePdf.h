#pragma once
// What the report benchmarks draw their bare pages with: texts on a QPdfWriter at
// millimetre positions, left- or right-aligned, in the engine's Arial sizes, and
// the process's memory and a PDF's page count for the figures they print. The
// writer and painter are the caller's.

#include <QFont>
#include <QString>
#include <QVariant>

#include <functional>

class QPainter;
class QPdfWriter;

class BarePdfText final
{
public:
    // x is measured from the left margin, y from the top of the page.
    BarePdfText(QPdfWriter& pdf, QPainter& painter, double marginMm, double titlePoints);

    const QFont& plain() const { return m_plain; }
    const QFont& bold() const { return m_bold; }
    const QFont& title() const { return m_title; }

    void left(const QFont& font, double x, double y, const QString& text);
    void right(const QFont& font, double x, double width, double y, const QString& text);
    void line(double x1, double y, double x2);

private:
    QPdfWriter& m_pdf;
    QPainter& m_p;
    double m_margin;
    double m_mm;
    QFont m_plain;
    QFont m_bold;
    QFont m_title;
};

// The flow of a bare list's pages: where the next band goes, a new page when a band
// does not fit what is left (the caller's footer on the page it leaves, its header on
// the new one), texts placed from the top of the band being drawn. Over the caller's
// writer and text; the page's top of the bands and bottom in millimetres.
class BarePageFlow final
{
public:
    BarePageFlow(QPdfWriter& pdf, BarePdfText& text, double margin, double top, double bottom);

    // Draws the page header of page `page` (1-based) from the top margin.
    std::function<void(int page)> header;
    // Draws the footer of the page being left, at the bottom.
    std::function<void()> footer;

    // The first page.
    void start();
    // A new page unless `height` still fits on this one.
    void room(double height);
    void advance(double height) { m_y += height; }
    // The last page's footer.
    void finish();

    void left(const QFont& font, double x, double dy, const QString& text);
    void right(const QFont& font, double x, double width, double dy, const QString& text);
    void line(double x1, double dy, double x2);

private:
    void newPage();

    QPdfWriter& m_pdf;
    BarePdfText& m_text;
    double m_margin;
    double m_top;
    double m_bottom;
    double m_y = 0;
    int m_page = 0;
};

// A statement's value as a report's field prints it: amounts with ",0.00", dates
// dd/mm/yyyy, nothing for null.
QString BareCellText(const QVariant& value);

// The heights (millimetres) of a grouped list's bands, for counting its pages.
struct BareGroupBands {
    double groupHeader = 0;
    double row = 0;
    double groupFooter = 0;
    double summary = 0;
};
// Pages a grouped list of `rows` takes between `top` and `bottom` of its pages, laid
// out as the band engine does: a band never splits, a group's header comes with its
// first row, the summary follows the last footer. `sameGroup(a, b)`: rows a and b
// belong to one group.
int CountGroupedPages(int rows, const std::function<bool(int, int)>& sameGroup, const BareGroupBands& bands, double top,
                      double bottom);

// Peak and current resident memory of this process, in kB; the peak counts again
// from the current size after ResetPeakKb().
long PeakKb();
void ResetPeakKb();
long ResidentKb();
// This program run again as "--memory <count>", for a child that renders `count`
// rows and prints the kB it added; what it printed (0 when it printed nothing).
long ChildMemoryKb(int count);
// Pages of a PDF file Qt wrote.
int PdfPageCount(const QString& path);
