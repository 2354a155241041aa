#pragma once
// What the report benchmarks draw their bare pages with: texts on a QPdfWriter at
// millimetre positions, left- or right-aligned, in the engine's Arial sizes, and
// the process's memory and a PDF's page count for the figures they print. The
// writer and painter are the caller's.

#include <QFont>
#include <QString>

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

// The pages of a bare report in the fixed reports' frame on A4 portrait: each opens
// with the title, a label under it, the print date and "Página N de M" on the right
// and a rule; the bands go below it, and a band that does not fit what is left of
// the page starts the next one. x from the left margin, y from the top of the band
// being drawn (advance() moves past it).
class BareReportPages final
{
public:
    BareReportPages(QPdfWriter& pdf, QPainter& painter, QString title, QString label, int pageCount);

    static constexpr double kMargin = 6.35;
    static constexpr double kTop = kMargin + 20;
    static constexpr double kBottom = 297 - kMargin;
    static constexpr double kWidth = 197;

    const QFont& plain() const { return m_text.plain(); }
    const QFont& bold() const { return m_text.bold(); }

    // The first page's frame; then a new page whenever a band of `height` does not fit.
    void start();
    void room(double height);
    // Before a group kept together: a new page unless the whole group (`whole`
    // millimetres) fits what is left; a group longer than a page needs room only for
    // its opening (its header and first row).
    void roomForGroup(double whole, double opening);
    void advance(double height) { m_y += height; }
    void left(const QFont& font, double x, double y, const QString& text) { m_text.left(font, x, m_y + y, text); }
    void right(const QFont& font, double x, double width, double y, const QString& text)
    {
        m_text.right(font, x, width, m_y + y, text);
    }
    void line(double x1, double y, double x2) { m_text.line(x1, m_y + y, x2); }

private:
    void frame();

    QPdfWriter& m_pdf;
    BarePdfText m_text;
    QString m_title;
    QString m_label;
    int m_pages;
    int m_page = 0;
    double m_y = 0;
};

// The pages a grouped list of `rows` takes in that frame: each group kept together as
// roomForGroup keeps it, each row and each footer moving on whole, the summary last.
// `sameGroup(i, j)` tells whether rows i and j belong to one group.
int CountGroupedPages(int rows, const std::function<bool(int, int)>& sameGroup, double groupHeader, double row,
                      double groupFooter, double summary);

// Peak and current resident memory of this process, in kB; the peak counts again
// from the current size after ResetPeakKb().
long PeakKb();
void ResetPeakKb();
long ResidentKb();
// Pages of a PDF file Qt wrote.
int PdfPageCount(const QString& path);
