/*
 * Builds the document as pages of lines, every write landing on the last line of the last page.
 * One open flag decides whether a write extends that line or appends a new one; ending a line, a
 * page or the document only clears it. At least one page exists from construction on, which the
 * access to the last page relies on.
 */
#include "platform/textprint/TextDocument.h"

#include <QStringList>

void TextDocument::beginDoc(const QString& title)
{
    m_title = title;
    m_pages = {Page()};
    m_orientation = Orientation::Portrait;
    m_pointSize = 10;
    m_lineOpen = false;
}

TextDocument::Line& TextDocument::openLine()
{
    QList<Line>& lines = m_pages.last().lines;
    if (!m_lineOpen) {
        lines.append(Line{QString(), m_pointSize});
        m_lineOpen = true;
    }
    return lines.last();
}

void TextDocument::printAt(int column, const QString& text, bool endLine)
{
    Line& line = openLine();
    // The line keeps the largest size written into it.
    line.pointSize = qMax(line.pointSize, m_pointSize);
    const int at = qMax(0, column);
    // Padding comes first so that the column lies within the text: column 10 after "Codigo" adds 4
    // blanks.
    if (line.text.size() < at)
        line.text += QString(at - line.text.size(), QLatin1Char(' '));
    line.text.replace(at, text.size(), text);
    if (endLine)
        m_lineOpen = false;
}

void TextDocument::printRule(int width)
{
    printAt(0, QString(qMax(0, width), QLatin1Char('-')), true);
}

void TextDocument::newPage()
{
    m_lineOpen = false;
    m_pages.append(Page());
}

void TextDocument::endDoc()
{
    m_lineOpen = false;
}

QStringList TextDocument::pageText(int index) const
{
    QStringList out;
    if (index < 0 || index >= m_pages.size())
        return out;
    for (const Line& l : m_pages[index].lines)
        out << l.text;
    return out;
}

int TextDocument::maxColumns() const
{
    int widest = 0;
    for (const Page& p : m_pages)
        for (const Line& l : p.lines)
            widest = qMax(widest, int(l.text.size()));
    return widest;
}
