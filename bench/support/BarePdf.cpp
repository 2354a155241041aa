#include "bench/support/BarePdf.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <sys/resource.h>
#include <unistd.h>

BarePdfText::BarePdfText(QPdfWriter& pdf, QPainter& painter, double marginMm, double titlePoints)
    : m_pdf(pdf)
    , m_p(painter)
    , m_margin(marginMm)
    , m_mm(pdf.logicalDpiY() / 25.4)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    m_plain = QFont(f, &pdf);
    f.setBold(true);
    m_bold = QFont(f, &pdf);
    f.setPointSizeF(titlePoints);
    m_title = QFont(f, &pdf);
}

void BarePdfText::left(const QFont& font, double x, double y, const QString& text)
{
    m_p.setFont(font);
    m_p.drawText(QPointF((m_margin + x) * m_mm, y * m_mm + QFontMetricsF(font, &m_pdf).ascent()), text);
}

void BarePdfText::right(const QFont& font, double x, double width, double y, const QString& text)
{
    m_p.setFont(font);
    const QFontMetricsF fm(font, &m_pdf);
    m_p.drawText(QPointF((m_margin + x + width) * m_mm - fm.horizontalAdvance(text), y * m_mm + fm.ascent()), text);
}

void BarePdfText::line(double x1, double y, double x2)
{
    m_p.drawLine(QPointF((m_margin + x1) * m_mm, y * m_mm), QPointF((m_margin + x2) * m_mm, y * m_mm));
}

long PeakKb()
{
    // VmHWM follows ResetPeakKb(); the rusage peak never comes down.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void ResetPeakKb()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = statm.readAll().split(' ');
    return f.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

int PdfPageCount(const QString& path)
{
    // Counting the page objects of a file Qt wrote itself.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count("/Type /Page\n"));
}
