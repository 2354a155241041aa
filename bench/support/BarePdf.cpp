#include "bench/support/BarePdf.h"

#include <QDate>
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

BareReportPages::BareReportPages(QPdfWriter& pdf, QPainter& painter, QString title, QString label, int pageCount)
    : m_pdf(pdf)
    , m_text(pdf, painter, kMargin, 12)
    , m_title(std::move(title))
    , m_label(std::move(label))
    , m_pages(pageCount)
{
}

void BareReportPages::start()
{
    frame();
}

void BareReportPages::room(double height)
{
    if (m_y + height > kBottom)
        frame();
}

void BareReportPages::roomForGroup(double whole, double opening)
{
    room(whole <= kBottom - kTop ? whole : opening);
}

void BareReportPages::frame()
{
    if (m_page++ > 0)
        m_pdf.newPage();
    m_y = kMargin;
    left(m_text.title(), 34, 1, m_title);
    left(plain(), 34, 9, m_label);
    right(plain(), kWidth - 48, 48, 1, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    right(plain(), kWidth - 48, 48, 6, QStringLiteral("Página %1 de %2").arg(m_page).arg(m_pages));
    line(0, 18.5, kWidth);
    m_y = kTop;
}

int CountGroupedPages(int rows, const std::function<bool(int, int)>& sameGroup, double groupHeader, double row,
                      double groupFooter, double summary)
{
    int pages = 1;
    double y = BareReportPages::kTop;
    const auto room = [&](double h) {
        if (y + h > BareReportPages::kBottom) {
            ++pages;
            y = BareReportPages::kTop;
        }
    };
    for (int i = 0; i < rows; ++i) {
        if (i == 0 || !sameGroup(i - 1, i)) {
            int end = i + 1;
            while (end < rows && sameGroup(i, end))
                ++end;
            const double whole = groupHeader + (end - i) * row + groupFooter;
            room(whole <= BareReportPages::kBottom - BareReportPages::kTop ? whole : groupHeader + row);
            y += groupHeader;
        }
        room(row);
        y += row;
        if (i + 1 == rows || !sameGroup(i, i + 1)) {
            room(groupFooter);
            y += groupFooter;
        }
    }
    room(summary);
    return pages;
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
