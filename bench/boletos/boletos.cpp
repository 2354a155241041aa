// bench_boletos: 10,000 boletos of bank 756 built (our number, bar code, digitable
// line) with their CNAB 240 remittance file written whole (synced before it takes its
// name), beside writing the same file's bytes raw from lines computed beforehand and
// syncing them (aim: at most 3 times; the ratio to bytes left in the page cache is
// printed too); and 1,000 boletos
// rendered to PDF by the band engine, beside a bare loop that draws the same texts,
// boxes and bars with QPainter on QPdfWriter (aim: at most 1.5 times). Best of three.
//     build/bench/bench_boletos
#include "bench/support/FetchBench.h"
#include "core/bank/BoletoPage.h"
#include "core/bank/Remittance.h"
#include "core/bank/tests/BoletoSamples.h"
#include "platform/report/BarcodeSymbol.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

// Makes count titles from the index alone, so repeated calls give the same list. Numbers start at
// 1, while due dates, amounts and resend values cycle to vary what the boletos hold.
std::vector<BoletoTitle> titles(int count)
{
    std::vector<BoletoTitle> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        BoletoTitle t;
        t.title = QString::number(i + 1);
        t.grouping = i + 1;
        t.resend = i % 3;
        t.documentNumber = QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0'));
        t.documentDate = QDate(2026, 3, 2);
        t.processDate = QDate(2026, 3, 2);
        // The remainder runs from 0 to 59, so due dates go from 1 April to 30 May 2026.
        t.dueDate = QDate(2026, 4, 1).addDays(i % 60);
        // The unscaled amount starts at 1000 and stays below 501000, so no title is worth zero: i
        // = 1 gives 1137. The daily interest below is worked out from this total, which must
        // therefore be set first.
        t.total = Money::fromScaled(1000 + (i * 137) % 500000, 2);
        t.dailyInterest = DailyInterest(t.total, Money::fromInt(2));
        t.payer = {QStringLiteral("CLIENTE %1").arg(i), QStringLiteral("11144477735"), QStringLiteral("AV BRASIL"), QStringLiteral("20"),
                   QStringLiteral("JARDIM"), QStringLiteral("SAO PAULO"), QStringLiteral("SP"), QStringLiteral("01310100")};
        t.guarantor.name = QStringLiteral("LOJA EXEMPLO LTDA");
        t.guarantor.document = QStringLiteral("11222333000181");
        t.instructions = {QStringLiteral("NAO RECEBER APOS 90 DIAS"), QStringLiteral("NOTAS FISCAIS: %1").arg(i)};
        out.push_back(t);
    }
    return out;
}

// Turns the titles into boletos and wraps them in a run, keeping their order. The sequence and
// generation time are fixed, so the file built from the run does not depend on the clock.
RemittanceRun build(const BoletoBank& bank, const std::vector<BoletoTitle>& list)
{
    RemittanceRun run;
    run.bank = bank;
    run.sequence = 1;
    run.generated = QDateTime(QDate(2026, 3, 9), QTime(10, 0));
    run.boletos.reserve(list.size());
    for (const BoletoTitle& t : list)
        run.boletos.push_back(BuildBoleto(bank, t).value);
    return run;
}

// The band engine's elements of the detail band, drawn by hand for each boleto.
void renderBare(const BoletoPrint& print, const std::vector<Boleto>& boletos, const std::vector<QStringList>& rows,
                const QStringList& columns, const QString& path)
{
    QPdfWriter pdf(path);
    // The page has no margins of its own because rect adds the 10 mm by hand; a page margin as
    // well would shift everything twice. The layout is set before the painter opens so that it
    // already holds for the first page.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p(&pdf);
    // Device units per millimetre. At QPdfWriter's default of 1200 dpi this is about 47.24, so the
    // 10 mm margin becomes about 472 units.
    const double mm = pdf.logicalDpiY() / 25.4;
    const double margin = 10;
    auto rect = [&](const QRectF& r) { return QRectF((margin + r.x()) * mm, (margin + r.y()) * mm, r.width() * mm, r.height() * mm); };
    const auto& elements = print.report().detail().elements();
    for (size_t b = 0; b < boletos.size(); ++b) {
        // The painter already opened the first page, so a new one is started just from the second
        // boleto on; otherwise the document would begin with an empty page.
        if (b > 0)
            pdf.newPage();
        for (const auto& e : elements) {
            switch (e->kind()) {
            case ElementKind::Label:
            case ElementKind::Field:
            case ElementKind::Memo: {
                const ReportFont& rf = e->font();
                QFont f(rf.family);
                f.setPointSizeF(rf.pointSize);
                f.setBold(rf.bold);
                p.setFont(f);
                // A label carries its own text, while fields and memos take theirs from this
                // boleto's row. Each field name the report uses must stand in columns, because
                // indexOf gives -1 for a missing one and that is no valid index.
                const QString text = e->kind() == ElementKind::Label ? e->text() : rows[b][columns.indexOf(e->field())];
                p.drawText(rect(e->rect()), int(e->alignment()) | (e->kind() == ElementKind::Memo ? Qt::TextWordWrap : 0), text);
                break;
            }
            case ElementKind::Box:
                p.drawRect(rect(e->rect()));
                break;
            case ElementKind::Line:
                p.drawLine(QPointF((margin + e->line().x1()) * mm, (margin + e->line().y1()) * mm),
                           QPointF((margin + e->line().x2()) * mm, (margin + e->line().y2()) * mm));
                break;
            case ElementKind::Barcode: {
                // The symbol is encoded again for each boleto, so the bare loop pays for encoding
                // too.
                const BarcodeSymbol s = EncodeBarcode(BarcodeType::Interleaved2of5, boletos[b].barCode);
                const QRectF r = rect(e->rect());
                // Stretches the symbol's own units to the element's box. With a symbol 200 wide in
                // a box of 100 units, sx is 0.5, and a bar at 40 with width 2 lands at 20 with
                // width 1.
                const double sx = r.width() / s.size.width(), sy = r.height() / s.size.height();
                for (const QRectF& bar : s.bars)
                    p.fillRect(QRectF(r.x() + bar.x() * sx, r.y() + bar.y() * sy, bar.width() * sx, bar.height() * sy), Qt::black);
                break;
            }
            default:
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the bench run without a display, yet respects a platform chosen by the caller. It has
    // to come before QGuiApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const BoletoBank bank = SampleBank(756);

    const std::vector<BoletoTitle> list = titles(10000);
    const QByteArray expected = BuildRemittance(build(bank, list)).value;
    // Shared by the layer and raw sides and raised on each write, so every round creates a new
    // file instead of overwriting an earlier one.
    int file = 0;
    const double layer = FetchBench::BestOf3([&] {
        // The boletos are built anew inside the timed part, so their numbers and bar codes count
        // in the figure; making the titles does not.
        const RemittanceRun run = build(bank, list);
        const QByteArray bytes = BuildRemittance(run).value;
        WriteRemittanceFile(dir.filePath(QStringLiteral("layer%1.rem").arg(file++)), bytes);
    });
    // The raw side: the lines already made, only joined and written; once left in
    // the page cache, once synced to the disk as the layer's whole-or-nothing file is.
    const QList<QByteArray> lines = expected.split('\n');
    auto writeRaw = [&](bool sync) {
        QFile f(dir.filePath(QStringLiteral("raw%1.rem").arg(file++)));
        f.open(QIODevice::WriteOnly);
        QByteArray all;
        all.reserve(expected.size());
        // Stops before the last piece, which is the empty text behind the final line break:
        // "A\nB\n" splits into A, B and an empty piece, and the loop writes back two lines.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            all += lines[i] + '\n';
        f.write(all);
        // Moves Qt's buffer to the kernel. Without it fsync could miss bytes, since it syncs what
        // the kernel already holds.
        f.flush();
        if (sync)
            ::fsync(f.handle());
        f.close();
    };
    const double raw = FetchBench::BestOf3([&] { writeRaw(false); });
    const double synced = FetchBench::BestOf3([&] { writeRaw(true); });
    std::printf("10,000 boletos (our number, bar code, digitable line) and their remittance file (%lld bytes)\n",
                static_cast<long long>(expected.size()));
    std::printf("  boleto layer + CNAB 240 %8.1f ms\n", layer);
    std::printf("  raw bytes written       %8.1f ms   (left in the page cache)\n", raw);
    std::printf("  raw bytes synced        %8.1f ms   (written and synced to the disk)\n", synced);
    std::printf("  ratio layer / synced    %8.2f   (aim: at most 3)\n", layer / synced);
    std::printf("  ratio layer / cached    %8.2f\n", layer / raw);

    const std::vector<BoletoTitle> few = titles(1000);
    const RemittanceRun run = build(bank, few);
    // Made once, outside both timings. The engine renders this report and the bare loop reads its
    // element positions, so both sides draw the same layout.
    BoletoPrint print(bank, run.boletos, QString());
    // What the engine's fields print, read once from its rows.
    const QStringList columns{QStringLiteral("LINHA"),    QStringLiteral("PAGAVEL"),  QStringLiteral("VENCIMENTO"), QStringLiteral("CEDENTE"),
                              QStringLiteral("AGENCIA"),  QStringLiteral("DATADOC"),  QStringLiteral("NUMDOC"),     QStringLiteral("PROCESS"),
                              QStringLiteral("NOSSONUM"), QStringLiteral("CARTEIRA"), QStringLiteral("VALOR"),      QStringLiteral("INSTRUCOES"),
                              QStringLiteral("SACADO"),   QStringLiteral("SACADOEND"), QStringLiteral("SACADOCID"), QStringLiteral("AVALISTA"),
                              QStringLiteral("BARRAS")};
    // rows[b] must belong to boletos[b], as renderBare takes the texts from one and the bar code
    // from the other. Reading them here keeps the cost of fetching the texts out of the bare
    // side's time.
    std::vector<QStringList> rows;
    ReportPipeline* pipe = print.report().pipeline();
    for (int r = 0; r < pipe->rowCount(); ++r) {
        // displayText answers for the current row, so the move has to come first. The cells follow
        // the order of columns, which is how renderBare finds them again.
        pipe->moveTo(r);
        QStringList row;
        for (const QString& c : columns)
            row << pipe->displayText(pipe->fieldIndex(c));
        rows.push_back(row);
    }
    const double engine = FetchBench::BestOf3([&] { RenderReportPdf(print.report(), dir.filePath(QStringLiteral("engine.pdf"))); });
    const double bare = FetchBench::BestOf3([&] { renderBare(print, run.boletos, rows, columns, dir.filePath(QStringLiteral("bare.pdf"))); });
    std::printf("1,000 boletos to PDF (one page each)\n");
    std::printf("  band engine to PDF      %8.1f ms\n", engine);
    std::printf("  bare QPainter loop      %8.1f ms\n", bare);
    std::printf("  ratio engine / bare     %8.2f   (aim: at most 1.5)\n", engine / bare);
    return 0;
}
