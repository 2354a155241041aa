#include "platform/report/TextMeasurer.h"

namespace {

// Widths add up in floating point; a text exactly as wide as the line fits.
constexpr double kFit = 1e-6;

// Pieces of a word that is wider than the line, each as long as fits (at least one
// character, so nothing is lost).
QStringList breakWord(const QString& word, double width, const ReportFont& font, TextMeasurer& m)
{
    QStringList out;
    QString piece;
    for (QChar c : word) {
        if (!piece.isEmpty() && m.textWidth(font, piece + c) > width + kFit) {
            out << piece;
            piece.clear();
        }
        piece += c;
    }
    if (!piece.isEmpty())
        out << piece;
    return out;
}

// A text the line takes as it stands: one line, its blanks single and inside.
bool isPlainLine(const QString& text)
{
    if (text.isEmpty() || text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' '))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || (c == QLatin1Char(' ') && text.at(i + 1) == QLatin1Char(' ')))
            return false;
    }
    return true;
}

} // namespace

QStringList WrapText(const QString& text, double width, const ReportFont& font, TextMeasurer& measurer)
{
    // Most texts fit their line: one measure instead of one per word.
    if (isPlainLine(text) && measurer.textWidth(font, text) <= width + kFit)
        return {text};
    QStringList lines;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (measurer.textWidth(font, candidate) <= width + kFit) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line.clear();
            if (measurer.textWidth(font, word) <= width + kFit) {
                line = word;
                continue;
            }
            QStringList pieces = breakWord(word, width, font, measurer);
            line = pieces.takeLast();
            lines << pieces;
        }
        lines << line;
    }
    // A text that ends with a line break does not print an empty last line.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
