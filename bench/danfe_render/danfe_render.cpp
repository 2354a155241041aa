// bench_danfe_render: the DANFE of a signed 990-item nfeProc rendered to PDF by the
// band engine (the XML read and its protocol checked, as the print dialog does),
// beside a bare loop that reads the same XML and draws the same texts with QPainter
// on QPdfWriter (the emitter block and item columns on every page, each item's
// columns and description lines, page breaks worked out by hand). Prints the best of
// three runs of each and their ratio (aim: at most 1.5), then the memory each run
// adds for 99 and for 990 items, measured in child processes (aim: flat, near 1).
//     build/bench/bench_danfe_render
#include "bench/support/BarePdf.h"
#include "bench/support/FetchBench.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Lengths here are millimetres on an A4 sheet. Items on a continuation page run from 5 + 55 = 60
// down to 297 - 5 - 6 = 286, which leaves 226 mm for rows.
constexpr double Margin = 5;
constexpr double PageH = 297;
constexpr double HeaderH = 55; // emitter block and item columns of a continuation page
// Counted from the same top edge as HeaderH, so it includes those 55 mm and must not be smaller
// than HeaderH.
constexpr double FirstPageH = 157; // the stub and every block above the items on page one
constexpr double FooterH = 6;     // the homologation mark

QByteArray MakeProc(const QString& dir, int items)
{
    TestSigner signing(dir);
    return TestSupplierFiles::write(TestDocuments::nfe(items, QStringLiteral("11222333000181"), 990), signing.certificate);
}

// Takes the raw XML rather than a parsed document, so the cost of reading it falls inside each
// timed run.
void renderEngine(const QByteArray& xml, const QString& path)
{
    const DanfeReport danfe(xml);
    RenderReportPdf(danfe.report(), path);
}

QString Amount(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

// An absent value gives an empty text, so its cell stays blank instead of showing a zero amount.
QString Amount(const std::optional<Money>& v)
{
    return v ? Amount(*v) : QString();
}

// The same pages drawn by hand from the document read out of the XML.
void renderBare(const QByteArray& xml, const QString& path, int pages)
{
    // Parsed inside the timed function so that this side pays for reading the XML as the engine
    // does. The header callback holds d, key and pages by reference, so they must live until the
    // flow is finished.
    const NfeDocument d = NfeXmlReader::read(xml);
    const QString key = GroupedAccessKey(d.accessKey().digits());
    QPdfWriter pdf(path);
    // Set before the painter begins, because a later layout change would not reach the first page.
    // The page margins are zero and Margin is added by hand in the coordinates.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Declared after the writer, so it is destroyed first and ends the painting while the writer
    // still exists.
    QPainter p(&pdf);
    BarePdfText text(pdf, p, Margin, 11);
    BarePageFlow flow(pdf, text, Margin, Margin + HeaderH, PageH - Margin - FooterH);
    // One width per caption and per item cell, in the same order. The fifteen add up to 200, the
    // 210 mm sheet less a 5 mm margin on both sides; a column added here needs an entry in
    // captions and in cells too.
    const double widths[] = {16, 45, 11, 8, 8, 7, 14, 14, 12, 14, 13, 12, 10, 8, 8};
    const QStringList captions{QStringLiteral("CÓDIGO PRODUTO"), QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO"),
                               QStringLiteral("NCM/SH"), QStringLiteral("CST"), QStringLiteral("CFOP"), QStringLiteral("UN"),
                               QStringLiteral("QUANT."), QStringLiteral("VALOR UNIT."), QStringLiteral("VALOR DESC."),
                               QStringLiteral("VALOR TOTAL"), QStringLiteral("B.CÁLC. ICMS"), QStringLiteral("VALOR ICMS"),
                               QStringLiteral("VALOR IPI"), QStringLiteral("ALÍQ. ICMS"), QStringLiteral("ALÍQ. IPI")};
    // Heights in this callback are counted from the top of the sheet, unlike the flow calls
    // further down, which are relative to the current row. The captions land at 5 + 55 - 4 = 56,
    // just above the first item at 60.
    flow.header = [&](int page) {
        text.left(text.bold(), 2, Margin + 2, d.emitente.xNome);
        text.left(text.plain(), 2, Margin + 12, d.emitente.enderEmit.xLgr + QStringLiteral(", ") + d.emitente.enderEmit.nro);
        text.left(text.title(), 85, Margin + 2, QStringLiteral("DANFE"));
        text.left(text.plain(), 85, Margin + 20, QStringLiteral("Nº %1").arg(d.ide.nNF));
        text.left(text.plain(), 85, Margin + 27, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
        text.left(text.plain(), 116, Margin + 14, QStringLiteral("CHAVE DE ACESSO"));
        text.left(text.bold(), 116, Margin + 17, key);
        text.left(text.plain(), 2, Margin + 36, d.ide.natOp);
        text.left(text.plain(), 116, Margin + 36, d.protocol.nProt);
        text.left(text.plain(), 2, Margin + 43, d.emitente.IE);
        double x = 0;
        for (int c = 0; c < captions.size(); ++c) {
            text.left(text.plain(), x, Margin + HeaderH - 4, captions[c]);
            x += widths[c];
        }
    };
    // Drawn at 297 - 5 - 6 + 1 = 287, 1 mm below the limit given to the flow for items.
    flow.footer = [&] {
        text.left(text.title(), 30, PageH - Margin - FooterH + 1,
                  QStringLiteral("NF-e EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    };
    flow.start();
    // Page one: the stub, recipient, duplicates, taxes and transport above the items.
    const auto& t = d.total.ICMSTot;
    // The recipient, its address and the carrier are optional in the document; a missing one
    // leaves an empty text and the others keep their places.
    const QStringList firstPage{QStringLiteral("RECEBEMOS DE ") + d.emitente.xNome, d.dest ? d.dest->xNome : QString(),
                                d.dest && d.dest->enderDest ? d.dest->enderDest->xLgr : QString(), Amount(t.vBC), Amount(t.vICMS),
                                Amount(t.vBCST), Amount(t.vST), Amount(t.vProd), Amount(t.vFrete), Amount(t.vSeg), Amount(t.vDesc),
                                Amount(t.vOutro), Amount(t.vIPI), Amount(t.vNF),
                                d.transp.transporta ? d.transp.transporta->xNome : QString()};
    // A grid of eight texts per row, 25 mm apart. Entry 9 falls in column 1 of the second row: x =
    // 25, y = -55 + 60 + 7 = 12 below the start of the item area.
    for (int i = 0; i < firstPage.size(); ++i)
        flow.left(text.plain(), (i % 8) * 25, -HeaderH + 60 + (i / 8) * 7, firstPage[i]);
    // Moves past the blocks of page one: 157 - 55 = 102 mm, since the header part already lies
    // above the flow's start.
    flow.advance(FirstPageH - HeaderH);
    for (const NfeDocument::Item& item : d.det) {
        QStringList lines{item.prod.xProd};
        if (!item.infAdProd.isEmpty())
            lines << item.infAdProd;
        if (item.imposto.vTotTrib)
            lines << QStringLiteral("Val. aprox. tributos: R$ ") + Amount(*item.imposto.vTotTrib);
        // 2.4 mm per description line plus 0.4 above and below: one line takes 3.2 mm, three take
        // 8.0.
        const double h = 0.8 + 2.4 * lines.size();
        // The full height is requested before anything of the item is drawn, so a page break falls
        // between items and never inside one.
        flow.room(h);
        const NfeTaxGroup& icms = item.imposto.ICMS;
        // The empty second cell holds the place of the description, drawn from lines instead, and
        // keeps the indexes in step with widths. The fourth joins two codes: orig 0 and CST 00
        // read 000.
        const QStringList cells{item.prod.cProd, QString(), item.prod.NCM,
                                icms.text(QStringLiteral("orig")) + icms.text(QStringLiteral("CST")), item.prod.CFOP, item.prod.uCom,
                                DisplayFormat::FormatMoney(QStringLiteral(",0.0000"), item.prod.qCom),
                                DisplayFormat::FormatMoney(QStringLiteral(",0.0000"), item.prod.vUnCom.toMoney()),
                                Amount(item.prod.vDesc), Amount(item.prod.vProd), Amount(icms.value(QStringLiteral("vBC"))),
                                Amount(icms.value(QStringLiteral("vICMS"))), Amount(item.imposto.IPI.value(QStringLiteral("vIPI"))),
                                Amount(icms.value(QStringLiteral("pICMS"))), Amount(item.imposto.IPI.value(QStringLiteral("pIPI")))};
        double x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            if (c == 1) {
                for (int l = 0; l < lines.size(); ++l)
                    flow.left(text.plain(), x, 0.4 + 2.4 * l, lines[l]);
            } else if (c >= 6) {
                // From the quantity column on the cells are numbers, aligned to the right edge of
                // their column.
                flow.right(text.plain(), x, widths[c], 0.4, cells[c]);
            } else {
                flow.left(text.plain(), x, 0.4, cells[c]);
            }
            x += widths[c];
        }
        // The rule goes along the top of the row, so it must be drawn before the flow advances.
        flow.line(0, 0, 200);
        flow.advance(h);
    }
    // Keeps the heading and the text under it on the same page.
    flow.room(12);
    flow.left(text.bold(), 0, 1, QStringLiteral("DADOS ADICIONAIS"));
    flow.left(text.plain(), 0, 5, d.infAdic.infCpl);
    flow.finish();
}

// The document is built before the first reading, so its bytes are not counted as memory added by
// the render. The difference is clamped at zero, and the number is the sole output, for the parent
// process to read.
int memoryChild(int items, const QString& dir)
{
    const QByteArray xml = MakeProc(dir, items);
    const long before = ResidentKb();
    renderEngine(xml, dir + QStringLiteral("/memory.pdf"));
    std::printf("%ld\n", std::max(0L, PeakKb() - before));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which loads the platform plugin in its constructor. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList args = app.arguments();
    // Child mode: renders once for the given item count and leaves before any timing.
    if (args.size() == 3 && args[1] == QLatin1String("--memory"))
        return memoryChild(args[2].toInt(), dir.path());

    const int items = 990;
    const QByteArray xml = MakeProc(dir.path(), items);
    const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
    const QString barePdf = dir.filePath(QStringLiteral("bare.pdf"));
    const double engine = FetchBench::BestOf3([&] { renderEngine(xml, enginePdf); });
    // Needs the engine's finished file, so the engine is timed first; the bare loop prints this
    // count in its "Página x de y" because it cannot know its own total while drawing.
    const int pages = PdfPageCount(enginePdf);
    const double bare = FetchBench::BestOf3([&] { renderBare(xml, barePdf, pages); });
    std::printf("DANFE of %d items, %d pages (bare loop: %d pages), nfeProc of %lld kB\n", items, pages, PdfPageCount(barePdf),
                static_cast<long long>(xml.size() / 1024));
    std::printf("  band engine to PDF      %8.1f ms\n", engine);
    std::printf("  bare QPainter loop      %8.1f ms\n", bare);
    std::printf("  ratio engine / bare     %8.2f   (aim: at most 1.5)\n", engine / bare);

    // A process's peak never goes down, and this one has already rendered 990 items, so each size
    // is measured in a fresh child.
    long grown[2] = {0, 0};
    const int sizes[2] = {99, 990};
    for (int i = 0; i < 2; ++i)
        grown[i] = ChildMemoryKb(sizes[i]);
    std::printf("memory added while rendering: %d items %ld kB, %d items %ld kB\n", sizes[0], grown[0], sizes[1], grown[1]);
    // Growth from 4000 kB to 4400 kB would print 1.10. A first figure of zero prints 0.00 instead
    // of dividing by it.
    std::printf("  ratio 990 / 99          %8.2f   (aim: flat, near 1; pages x10)\n", grown[0] > 0 ? double(grown[1]) / grown[0] : 0.0);
    return 0;
}
