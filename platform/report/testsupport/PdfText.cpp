/*
 * Reads a finished PDF back by running command-line tools and parsing what they print. Page text
 * is fetched once by ReadPdfText, and the PdfText methods then search it without starting a tool
 * again; page sizes, pictures and bar codes each run their own tools on the file. A tool's failure
 * travels as a message in the error string, which is written only on failure and otherwise left as
 * it was.
 */
#include "platform/report/testsupport/PdfText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Runs a tool to its end; its standard output, or an empty text and the reason.
QByteArray runTool(const QString& program, const QStringList& args, QString* error, bool zeroRequired = true)
{
    QProcess p;
    // The arguments go to the program as a list with no shell between, so a path with blanks needs
    // no quoting.
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("%1 did not start (is it installed?)").arg(program);
        return {};
    }
    p.waitForFinished(120000);
    // With zeroRequired off, a nonzero exit code does not count as a failure and the caller gets
    // whatever the tool printed.
    if (zeroRequired && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
        return {};
    }
    return p.readAllStandardOutput();
}

// The -layout option pads columns with blanks to keep their place on the page. "Total      5,50"
// becomes "Total 5,50", so a test can look for it without knowing the spacing.
QString squeeze(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.trimmed().replace(blanks, QStringLiteral(" "));
}

QString withoutLigatures(QString text)
{
    static const struct {
        char16_t ligature;
        const char* letters;
    } ligatures[] = {{u'\uFB00', "ff"}, {u'\uFB01', "fi"}, {u'\uFB02', "fl"}, {u'\uFB03', "ffi"}, {u'\uFB04', "ffl"}, {u'\uFB06', "st"}};
    for (const auto& l : ligatures)
        text.replace(QChar(l.ligature), QLatin1String(l.letters));
    return text;
}

} // namespace

// Page numbers start at 1 and the list at 0. value() answers an index out of range with an empty
// string, so page 0 or one past the end gives no lines.
QStringList PdfText::lines(int page) const
{
    QStringList out;
    for (const QString& line : pages.value(page - 1).split(QLatin1Char('\n'))) {
        const QString s = squeeze(line);
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

QStringList PdfText::allLines() const
{
    QStringList out;
    for (int p = 1; p <= pageCount(); ++p)
        out << lines(p);
    return out;
}

int PdfText::pageOf(const QString& text) const
{
    // The first page that matches wins. Lines are joined with a line break, so the text may span
    // lines if it holds that break itself, but it cannot run from one page into the next.
    for (int p = 1; p <= pageCount(); ++p)
        if (lines(p).join(QLatin1Char('\n')).contains(text))
            return p;
    return 0;
}

bool PdfText::inOrder(const QStringList& texts) const
{
    const QString all = allLines().join(QLatin1Char('\n'));
    qsizetype from = 0;
    for (const QString& t : texts) {
        const qsizetype at = all.indexOf(t, from);
        if (at < 0)
            return false;
        // Going on behind the match makes a text listed twice need two occurrences: in "a b a",
        // {"a", "a"} matches at 0 and at 4. Taking the earliest match leaves the most room for the
        // texts that follow.
        from = at + t.size();
    }
    return true;
}

PdfText ReadPdfText(const QString& pdfPath)
{
    PdfText out;
    const QByteArray text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                   pdfPath, QStringLiteral("-")},
                                    &out.error);
    if (!out.error.isEmpty())
        return out;
    // Two pages arrive as "p1\fp2\f" and split into three parts. Just the last empty part is
    // dropped, so blank pages stay and the page numbers keep matching the paper.
    out.pages = withoutLigatures(QString::fromUtf8(text)).split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too.
    if (!out.pages.isEmpty() && out.pages.last().trimmed().isEmpty())
        out.pages.removeLast();
    return out;
}

QSizeF PdfPageSize(const QString& pdfPath, int page, QString* error)
{
    // Given a page range, pdfinfo puts the page number into the line, as in "Page 1 size: 595 x
    // 842 pts", which is the form the pattern expects. Without a match the result is an invalid
    // size.
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                                              QString::number(page), pdfPath},
                                                   error));
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+\\s+size:\\s+([\\d.]+)\\s+x\\s+([\\d.]+)"));
    const QRegularExpressionMatch m = size.match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

std::vector<PdfImage> ListPdfImages(const QString& pdfPath, QString* error)
{
    std::vector<PdfImage> out;
    const QString list = QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath}, error));
    // page num type width height ...; two heading lines.
    const QStringList lines = list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].simplified().split(QLatin1Char(' '));
        // Transparency masks are listed in rows of their own with another type; skipping them
        // counts a picture with a soft mask once. The size is in the picture's pixels, not its
        // size on paper.
        if (cols.size() < 5 || cols[2] != QLatin1String("image"))
            continue;
        out.push_back(PdfImage{cols[0].toInt(), QSize(cols[3].toInt(), cols[4].toInt())});
    }
    return out;
}

QStringList DecodePdfBarcodes(const QString& pdfPath, int page, QString* error, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds no page number to the name, so the picture is exactly the
    // prefix plus ".png", the name zbarimg is given below.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                         pdfPath, prefix},
            error);
    if (error && !error->isEmpty())
        return {};
    // zbarimg answers 4 when it finds nothing; that is an empty list, not a failure.
    const QString found = QString::fromUtf8(
        runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), prefix + QStringLiteral(".png")}, error, false));
    QStringList out = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted, so that the result does not depend on the order in which the codes were found on the
    // page.
    out.sort();
    return out;
}
