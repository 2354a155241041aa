#pragma once
// What the report benchmarks draw their bare pages with: texts on a QPdfWriter at
// millimetre positions, left- or right-aligned, in the engine's Arial sizes, and
// the process's memory and a PDF's page count for the figures they print. The
// writer and painter are the caller's.

#include <QFont>
#include <QString>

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

// Peak and current resident memory of this process, in kB; the peak counts again
// from the current size after ResetPeakKb().
long PeakKb();
void ResetPeakKb();
long ResidentKb();
// Pages of a PDF file Qt wrote.
int PdfPageCount(const QString& path);
