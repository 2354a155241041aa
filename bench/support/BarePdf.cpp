/*
 * Draws bare PDF pages and takes the figures printed about them. BarePdfText turns millimetres
 * into the writer's units and draws through the caller's painter; BarePageFlow keeps the page
 * number and the vertical position m_y and hands its texts and lines to it. A caller sets header
 * and footer, calls start, then room, the drawing and advance for each band, and finish at the
 * end. The free functions format values, count a grouped list's pages without drawing, and read
 * memory and page counts.
 */
#include "bench/support/BarePdf.h"

#include "platform/base/Money.h"
#include "platform/dataset/DisplayFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

// m_mm is writer units per millimetre: at 1200 dpi, 1200 / 25.4 is about 47.2. The fonts are tied
// to the writer so point sizes follow its resolution; f is still bold when the title font is made.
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
    // drawText places the baseline, so the ascent is added to make y the top of the text.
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

BarePageFlow::BarePageFlow(QPdfWriter& pdf, BarePdfText& text, double margin, double top, double bottom)
    : m_pdf(pdf)
    , m_text(text)
    , m_margin(margin)
    , m_top(top)
    , m_bottom(bottom)
{
}

void BarePageFlow::newPage()
{
    // The writer already stands on its first page, so the first call skips the footer and the page
    // break.
    if (m_page++ > 0) {
        if (footer) {
            m_y = m_bottom;
            footer();
        }
        m_pdf.newPage();
    }
    m_y = m_margin;
    if (header)
        header(m_page);
    // Bands start at m_top however far the header advanced m_y.
    m_y = m_top;
}

void BarePageFlow::start()
{
    newPage();
}

void BarePageFlow::room(double height)
{
    // A band ending exactly at m_bottom still fits. Nothing is reserved here: the caller moves m_y
    // with advance.
    if (m_y + height > m_bottom)
        newPage();
}

void BarePageFlow::finish()
{
    // newPage draws the footer only of a page it leaves, so the last page gets its own here.
    if (footer) {
        m_y = m_bottom;
        footer();
    }
}

void BarePageFlow::left(const QFont& font, double x, double dy, const QString& text)
{
    m_text.left(font, x, m_y + dy, text);
}

void BarePageFlow::right(const QFont& font, double x, double width, double dy, const QString& text)
{
    m_text.right(font, x, width, m_y + dy, text);
}

void BarePageFlow::line(double x1, double dy, double x2)
{
    m_text.line(x1, m_y + dy, x2);
}

QString BareCellText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.userType() == qMetaTypeId<Money>())
        return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value.value<Money>());
    if (value.userType() == QMetaType::QDate)
        return DisplayFormat::DateText(value.toDate());
    return value.toString();
}

int CountGroupedPages(int rows, const std::function<bool(int, int)>& sameGroup, const BareGroupBands& bands, double top,
                      double bottom)
{
    int pages = 1;
    double y = top;
    const auto room = [&](double h) {
        if (y + h > bottom) {
            ++pages;
            y = top;
        }
    };
    for (int i = 0; i < rows; ++i) {
        if (i == 0 || !sameGroup(i - 1, i)) {
            // Room is asked for header and first row together, but only the header's height is
            // added; the row adds its own below.
            room(bands.groupHeader + bands.row);
            y += bands.groupHeader;
        }
        room(bands.row);
        y += bands.row;
        if (i + 1 == rows || !sameGroup(i, i + 1)) {
            room(bands.groupFooter);
            y += bands.groupFooter;
        }
    }
    // With top 20, bottom 100 and each band 10 high, six rows of one group end at 100 after the
    // footer, so the summary opens page 2.
    room(bands.summary);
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
    // On Linux, writing 5 here resets VmHWM to the current resident size. If the file cannot be
    // opened the old peak stays.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

long ChildMemoryKb(int count)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), QString::number(count)});
    child.waitForFinished(300000);
    return child.readAllStandardOutput().trimmed().toLong();
}

long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = statm.readAll().split(' ');
    // The second field counts resident pages: with 4096-byte pages, 1000 of them are 4000 kB.
    return f.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

int PdfPageCount(const QString& path)
{
    // Counting the page objects of a file Qt wrote itself.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The newline in the pattern keeps the page tree's "/Type /Pages" out of the count.
    return int(f.readAll().count("/Type /Page\n"));
}
