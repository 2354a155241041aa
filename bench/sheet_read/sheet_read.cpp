// bench_sheet_read: a product sheet of 100,000 rows in the import's layout (26
// columns, written by libxlsxwriter with its shared-string table) read to the end
// by our reader, every cell's text touched, beside python3-openpyxl reading the same
// file in read-only mode. Prints the best of three runs of each and the ratio
// openpyxl / ours (aim: at least 5), then the peak memory of a process that only
// reads the sheet, measured in a child (aim: under 100 MB). The child reads its own
// high-water mark (VmHWM): getrusage's maximum survives the fork and exec, so it
// would report the parent's, which holds the whole sheet while writing it.
//     build/bench/bench_sheet_read [rows]
#include "bench/support/FetchBench.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/spreadsheet/tests/SheetFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Reads every row, touching each cell's text the way an import would.
qint64 readSheet(const QString& path, int* rows)
{
    SheetReader reader(path);
    SheetRow row;
    qint64 chars = 0;
    *rows = 0;
    while (reader.next(row)) {
        ++*rows;
        for (const SheetCell& c : row.cells)
            chars += c.text.size();
    }
    return chars;
}

int memoryChild(const QString& path)
{
    const long before = peakKb();
    int rows = 0;
    readSheet(path, &rows);
    std::printf("%ld %ld %d\n", before, peakKb(), rows);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("--memory"))
            return memoryChild(args[2]);
    } catch (const SheetError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const int count = args.size() > 1 ? args[1].toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("produtos.xlsx"));
    QElapsedTimer written;
    written.start();
    const QString error = WriteProductSheet(path, count);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "writing the sheet: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("product sheet of %d rows x 26 columns, %.1f MB, written in %lld ms\n", count,
                QFileInfo(path).size() / 1048576.0, written.elapsed());

    int rows = 0;
    const double ours = FetchBench::BestOf3([&] { readSheet(path, &rows); });
    double theirs = 0;
    int theirRows = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TIVRA_OPENPYXL_SCRIPT), path});
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::fprintf(stderr, "openpyxl: %s\n", py.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split(' ');
        const double ms = out.value(0).toDouble();
        theirRows = out.value(1).toInt();
        theirs = run == 0 ? ms : std::min(theirs, ms);
    }
    std::printf("  our reader              %9.1f ms  (%d rows with a value)\n", ours, rows);
    std::printf("  openpyxl, read-only     %9.1f ms  (%d rows)\n", theirs, theirRows);
    std::printf("  ratio openpyxl / ours   %9.2f     (aim: at least 5)\n", theirs / ours);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), path});
    child.waitForFinished(600000);
    const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
    const long before = mem.value(0).toLong();
    const long peak = mem.value(1).toLong();
    std::printf("peak memory of a process reading the sheet: %.1f MB (%.1f MB before it opened the file)\n",
                peak / 1024.0, before / 1024.0);
    std::printf("  aim: under 100 MB; the reading added %.1f MB\n", (peak - before) / 1024.0);
    return 0;
}
