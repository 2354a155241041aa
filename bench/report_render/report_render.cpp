// bench_report_render: a grouped list of 10,000 sales (40 days, about 250 A4 pages)
// rendered to PDF by the band engine, beside a bare loop that draws the same texts
// at the same places with QPainter on QPdfWriter (page breaks, headers and totals
// worked out by hand). Prints the best of three runs of each and their ratio (aim:
// at most 1.5), then the memory each run adds over the rows it reads, for 1,000 and
// for 10,000 rows, measured in child processes (aim: flat, a ratio near 1).
//     build/bench/bench_report_render
#include "bench/support/BarePdf.h"
#include "bench/support/FetchBench.h"
#include "platform/base/Money.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>


namespace {

constexpr int Days = 40;
const QString kMoney = QStringLiteral(",0.00");
const QStringList Names = {QStringLiteral("MARIA SILVA"), QStringLiteral("JOSE SOUZA"), QStringLiteral("PADARIA SOL"),
                           QStringLiteral("LOJA CENTRAL"), QStringLiteral("RESTAURANTE BOM"), QStringLiteral("ANA COSTA")};
const QStringList Sellers = {QStringLiteral("ANA"), QStringLiteral("BRUNO"), QStringLiteral("CARLA")};

// Page geometry shared by both sides, in millimetres.
constexpr double Margin = 10;
constexpr double HeaderH = 15;
constexpr double FooterH = 6;
constexpr double GroupH = 7;
constexpr double RowH = 6;
// The body runs from 25 mm (Margin + HeaderH) to 281 mm (PageH - Margin - FooterH), so 256 mm are
// left for groups and rows, or 42 rows of 6 mm if nothing else stood there.
constexpr double PageH = 297;

void fillRows(MemoryPipeline& rows, int count)
{
    for (int i = 0; i < count; ++i) {
        // Keeps the rows in date order, which the grouping on both sides depends on. With 10,000
        // rows a day has 250 of them, so i = 250 opens the second day; with 1,000 rows it has 25,
        // and there are still 40 groups.
        const int day = i * Days / count;
        // The order of the values must match the field names each caller gives its pipeline, and
        // BareLoop reads them by position, 0 for the date up to 4 for the amount.
        rows.appendRow({QDate(2024, 1, 1).addDays(day), 100000 + i, Names[i % Names.size()], Sellers[i % Sellers.size()],
                        QVariant::fromValue(Money::fromUnits(qint64(i % 977) * 1234 + 5000))});
    }
}

void declare(Report& r, MemoryPipeline& rows)
{
    r.setDocumentName(QStringLiteral("Vendas por dia"));
    r.page().margins = QMarginsF(Margin, Margin, Margin, Margin);
    // A fixed date gives the same text in every run and matches the 15/03/2024 that the bare loop
    // writes as a literal.
    r.setPrintDateTime(QDateTime(QDate(2024, 3, 15), QTime(14, 30)));
    // The report gets a pointer to the pipeline, so the callers declare the rows before the report
    // and the rows outlive it.
    r.setPipeline(&rows);
    const ReportFont bold = ReportFont().withBold();
    ReportBand& h = r.pageHeader().setHeight(HeaderH);
    h.addLabel({0, 0, 100, 6}, QStringLiteral("Vendas por dia")).setFont(bold.withSize(11));
    h.addSystemValue({140, 0, 50, 4}, SystemValue::PrintDate).setAlignment(Qt::AlignRight);
    h.addSystemValue({140, 5, 50, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);
    h.addLabel({0, 9, 25, 5}, QStringLiteral("Pedido")).setFont(bold);
    h.addLabel({28, 9, 60, 5}, QStringLiteral("Cliente")).setFont(bold);
    h.addLabel({95, 9, 30, 5}, QStringLiteral("Vendedor")).setFont(bold);
    h.addLabel({150, 9, 40, 5}, QStringLiteral("Valor")).setFont(bold).setAlignment(Qt::AlignRight);
    ReportGroup& g = r.addGroup({QStringLiteral("SYS_DATE")});
    g.header().setHeight(GroupH).addField({0, 1, 60, 5}, QStringLiteral("SYS_DATE")).setFont(bold);
    // The sum is tied to the group's name and starts again with each group, so the group has to be
    // added first. The sum "all" further down has no reset: the page footer shows it as a running
    // total and the summary as the final one.
    r.addSum(QStringLiteral("day"), QStringLiteral("VALOR"), TotalReset::perGroup(g.name()));
    g.footer().setHeight(GroupH).addLabel({95, 1, 30, 5}, QStringLiteral("Total do dia")).setFont(bold);
    g.footer().addTotal({150, 1, 40, 5}, QStringLiteral("day")).setDisplayFormat(kMoney).setFont(bold);
    ReportBand& d = r.detail().setHeight(RowH);
    d.addField({0, 1, 25, 5}, QStringLiteral("ODS_ID"));
    d.addField({28, 1, 60, 5}, QStringLiteral("PEO_NAME"));
    d.addField({95, 1, 30, 5}, QStringLiteral("SLM_NAME"));
    d.addField({150, 1, 40, 5}, QStringLiteral("VALOR")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight);
    r.addSum(QStringLiteral("all"), QStringLiteral("VALOR"));
    r.pageFooter().setHeight(FooterH).addLabel({95, 1, 30, 5}, QStringLiteral("Acumulado"));
    r.pageFooter().addTotal({150, 1, 40, 5}, QStringLiteral("all")).setDisplayFormat(kMoney);
    r.summary().setHeight(RowH).addLabel({95, 1, 30, 5}, QStringLiteral("Total Geral")).setFont(bold);
    r.summary().addTotal({150, 1, 40, 5}, QStringLiteral("all")).setDisplayFormat(kMoney).setFont(bold);
}

void renderEngine(const QString& path, int count)
{
    // Filling the rows is inside the timed call, as it is in renderBare, so its cost weighs on
    // both sides alike.
    MemoryPipeline rows({QStringLiteral("SYS_DATE"), QStringLiteral("ODS_ID"), QStringLiteral("PEO_NAME"), QStringLiteral("SLM_NAME"),
                         QStringLiteral("VALOR")});
    fillRows(rows, count);
    Report r;
    declare(r, rows);
    RenderReportPdf(r, path);
}

// The same pages drawn by hand: what a report written straight on QPainter does.
class BareLoop
{
public:
    BareLoop(QPdfWriter& pdf, QPainter& p)
        : m_pdf(pdf)
        , m_text(pdf, p, Margin, 11)
        , m_plain(m_text.plain())
        , m_bold(m_text.bold())
        , m_title(m_text.title())
    {
    }
    void left(const QFont& f, double x, double y, const QString& t) { m_text.left(f, x, y, t); }
    void right(const QFont& f, double x, double w, double y, const QString& t) { m_text.right(f, x, w, y, t); }
    // The total page count comes from the caller, because the header prints it on page one before
    // the loop could know it.
    void run(const MemoryPipeline& rows, int pages)
    {
        const double bottom = PageH - Margin - FooterH;
        Money all;
        Money day;
        int page = 0;
        double y = 0;
        // QPdfWriter opens with its first page ready, so newPage is skipped the first time. After
        // the test, page holds the number to print, counted from 1.
        auto header = [&] {
            if (page++ > 0)
                m_pdf.newPage();
            y = Margin;
            left(m_title, 0, y, QStringLiteral("Vendas por dia"));
            right(m_plain, 140, 50, y, QStringLiteral("15/03/2024"));
            right(m_plain, 140, 50, y + 5, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
            left(m_bold, 0, y + 9, QStringLiteral("Pedido"));
            left(m_bold, 28, y + 9, QStringLiteral("Cliente"));
            left(m_bold, 95, y + 9, QStringLiteral("Vendedor"));
            right(m_bold, 150, 40, y + 9, QStringLiteral("Valor"));
            y += HeaderH;
        };
        // Stands at a fixed place below the body and prints the sum of the rows drawn so far, the
        // running total that the engine's page footer shows.
        auto footer = [&] {
            left(m_plain, 95, bottom + 1, QStringLiteral("Acumulado"));
            right(m_plain, 150, 40, bottom + 1, DisplayFormat::FormatMoney(kMoney, all));
        };
        // Breaks the page when a block would pass 281 mm; one that ends exactly there stays. On a
        // first page with one group, 41 rows bring y to 278, and the next would end at 284, so it
        // moves to a new page.
        auto room = [&](double h) {
            if (y + h > bottom) {
                footer();
                header();
            }
        };
        // Moving the current row changes the pipeline, hence the cast. It is well defined because
        // the object renderBare passes is not itself const.
        MemoryPipeline& data = const_cast<MemoryPipeline&>(rows);
        header();
        // A default QDate is null and differs from every real date, so the first row opens a group
        // without a special case.
        QDate current;
        for (int i = 0; i < data.rowCount(); ++i) {
            data.moveTo(i);
            const QDate date = data.value(0).toDate();
            if (date != current) {
                current = date;
                day = Money();
                room(GroupH);
                left(m_bold, 0, y + 1, DisplayFormat::DateText(date));
                y += GroupH;
            }
            const Money v = data.value(4).value<Money>();
            // Must come before the amounts are added: if the page breaks here, the footer of the
            // old page has to show the total without this row.
            room(RowH);
            day += v;
            all += v;
            left(m_plain, 0, y + 1, QString::number(data.value(1).toInt()));
            left(m_plain, 28, y + 1, data.value(2).toString());
            left(m_plain, 95, y + 1, data.value(3).toString());
            right(m_plain, 150, 40, y + 1, DisplayFormat::FormatMoney(kMoney, v));
            y += RowH;
            // Looks ahead by moving the pipeline to the next row, so nothing of row i may be read
            // after this point. The moveTo at the top of the loop puts the position right again.
            bool last = i + 1 == data.rowCount();
            if (!last) {
                data.moveTo(i + 1);
                last = data.value(0).toDate() != current;
            }
            if (last) {
                room(GroupH);
                left(m_bold, 95, y + 1, QStringLiteral("Total do dia"));
                right(m_bold, 150, 40, y + 1, DisplayFormat::FormatMoney(kMoney, day));
                y += GroupH;
            }
        }
        room(RowH);
        left(m_bold, 95, y + 1, QStringLiteral("Total Geral"));
        right(m_bold, 150, 40, y + 1, DisplayFormat::FormatMoney(kMoney, all));
        // The other footers are drawn by room at a page break, so the last page needs this direct
        // call, after the summary.
        footer();
    }

private:
    QPdfWriter& m_pdf;
    // The three font references below point into this object, so it must be declared, and thus
    // built, before them.
    BarePdfText m_text;
    const QFont& m_plain;
    const QFont& m_bold;
    const QFont& m_title;
};

void renderBare(const QString& path, int count, int pages)
{
    MemoryPipeline rows({QStringLiteral("SYS_DATE"), QStringLiteral("ODS_ID"), QStringLiteral("PEO_NAME"), QStringLiteral("SLM_NAME"),
                         QStringLiteral("VALOR")});
    fillRows(rows, count);
    QPdfWriter pdf(path);
    // Zero margins on the writer, because the bare loop adds Margin to its own coordinates.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p(&pdf);
    BareLoop(pdf, p).run(rows, pages);
}

// Child: renders `count` rows and prints how much the peak grew over what the
// process held once its rows were filled.
int memoryChild(int count, const QString& path)
{
    MemoryPipeline rows({QStringLiteral("SYS_DATE"), QStringLiteral("ODS_ID"), QStringLiteral("PEO_NAME"), QStringLiteral("SLM_NAME"),
                         QStringLiteral("VALOR")});
    fillRows(rows, count);
    Report r;
    declare(r, rows);
    // Read after the rows are filled and the report is declared, so that neither counts as memory
    // added by rendering.
    const long before = ResidentKb();
    RenderReportPdf(r, path);
    std::printf("%ld\n", std::max(0L, PeakKb() - before));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList args = app.arguments();
    // The child leaves before any timing. It has a temporary directory of its own, made just
    // above, so its PDF does not touch the parent's files.
    if (args.size() == 3 && args[1] == QLatin1String("--memory"))
        return memoryChild(args[2].toInt(), dir.filePath(QStringLiteral("memory.pdf")));

    const int rows = 10000;
    const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
    const QString barePdf = dir.filePath(QStringLiteral("bare.pdf"));
    // The engine runs first because the bare loop needs the page count of its PDF for the headers.
    // The two are timed one after the other, not in turns.
    const double engine = FetchBench::BestOf3([&] { renderEngine(enginePdf, rows); });
    int pages = PdfPageCount(enginePdf);
    const double bare = FetchBench::BestOf3([&] { renderBare(barePdf, rows, pages); });
    std::printf("grouped list of %d rows, %d pages (bare loop: %d pages)\n", rows, pages, PdfPageCount(barePdf));
    std::printf("  band engine to PDF      %8.1f ms\n", engine);
    std::printf("  bare QPainter loop      %8.1f ms\n", bare);
    std::printf("  ratio engine / bare     %8.2f   (aim: at most 1.5)\n", engine / bare);

    long grown[2] = {0, 0};
    // Each size is measured in a process of its own, since memory kept from one rendering would
    // blur the figure of the next.
    const int sizes[2] = {1000, 10000};
    for (int i = 0; i < 2; ++i)
        grown[i] = ChildMemoryKb(sizes[i]);
    std::printf("memory added while rendering: %d rows %ld kB, %d rows %ld kB\n", sizes[0], grown[0], sizes[1], grown[1]);
    // A first figure of 0 would make the division meaningless, so the ratio is printed as 0.00
    // then.
    std::printf("  ratio 10,000 / 1,000    %8.2f   (aim: flat, near 1; pages x10)\n", grown[0] > 0 ? double(grown[1]) / grown[0] : 0.0);
    return 0;
}
