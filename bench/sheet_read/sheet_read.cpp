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
    try {
        readSheet(path, &rows);
    } catch (const SheetError& e) {
        rows = -1;   // refused: the peak is what reading took until then
    }
    std::printf("%ld %ld %d\n", before, peakKb(), rows);
    return 0;
}

// The peak memory of a child reading `path`: its high-water mark before it opened
// the file and after, and the rows it read (-1 when it refused the file).
struct ChildMemory
{
    long beforeKb = 0;
    long peakKb = 0;
    int rows = 0;
};

ChildMemory measureChild(const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), path});
    child.waitForFinished(600000);
    const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
    return {mem.value(0).toLong(), mem.value(1).toLong(), mem.value(2).toInt()};
}

// A workbook of one cell whose shared-string part is `partBytes` of one-letter
// strings: a few hundred kilobytes zipped, within the part's size limit, and the
// most strings per byte a part can hold.
QString writeManyStrings(const QString& path, qint64 partBytes)
{
    const QByteArray item = "<si><t>a</t></si>";
    QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const qint64 count = (partBytes - strings.size() - 6) / item.size();
    strings.reserve(partBytes);
    for (qint64 i = 0; i < count; ++i)
        strings += item;
    strings += "</sst>";
    XlsxShape shape;
    shape.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    shape.sharedStrings = strings;
    return WriteZipParts(path, XlsxParts(shape));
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

    const ChildMemory sheet = measureChild(path);
    std::printf("peak memory of a process reading the sheet: %.1f MB (%.1f MB before it opened the file)\n",
                sheet.peakKb / 1024.0, sheet.beforeKb / 1024.0);
    std::printf("  aim: under 100 MB; the reading added %.1f MB\n", (sheet.peakKb - sheet.beforeKb) / 1024.0);

    // The shared strings are kept in memory: their bound must hold for the strings
    // a part makes, not only for the part's bytes.
    const SheetLimits limits;
    const QString many = dir.filePath(QStringLiteral("textos.xlsx"));
    const QString manyError = writeManyStrings(many, limits.sharedStringPartBytes - 1024);
    if (!manyError.isEmpty()) {
        std::fprintf(stderr, "writing the strings workbook: %s\n", qPrintable(manyError));
        return 1;
    }
    const ChildMemory strings = measureChild(many);
    const double added = (strings.peakKb - strings.beforeKb) / 1024.0;
    const double bound = limits.sharedStringBytes / 1048576.0;
    std::printf("a %.0f KB workbook whose shared-string part holds %.0f MB of one-letter strings: %s\n",
                QFileInfo(many).size() / 1024.0, (limits.sharedStringPartBytes - 1024) / 1048576.0,
                strings.rows < 0 ? "refused" : "read");
    std::printf("  the reading added %.1f MB; ratio to the %.0f MB bound on kept strings %.2f (aim: at most 1.5)\n",
                added, bound, added / bound);
    return 0;
}
