#pragma once
// A text list laid out for a monospaced printer: pages of lines, each line written
// by columns and carrying the point size it was written in. The writer decides where
// pages end (nothing breaks by itself), so a list keeps the page lengths and rules
// its layout asks for. QtCore only: the lines can be checked without a printer and
// are drawn by TextPrinter. Value type; never throws.

#include <QList>
#include <QString>

class TextDocument final
{
public:
    enum class Orientation { Portrait, Landscape };

    struct Line {
        QString text;
        int pointSize = 10;
    };
    struct Page {
        QList<Line> lines;
    };

    // Starts an empty document on page 1 (size 10, portrait).
    void beginDoc(const QString& title = QString());
    void setOrientation(Orientation orientation) { m_orientation = orientation; }
    Orientation orientation() const { return m_orientation; }
    // Size of the text written from now on.
    void setFontSize(int pointSize) { m_pointSize = pointSize; }
    int fontSize() const { return m_pointSize; }

    // Writes `text` into the current line from `column` (blanks fill any gap, text
    // already there is overwritten); with `endLine` the next write starts a new line.
    void printAt(int column, const QString& text, bool endLine = true);
    // `width` characters "-" from column 0, ending the line.
    void printRule(int width);
    void newPage();
    int pageNumber() const { return int(m_pages.size()); }
    // Closes a line left open.
    void endDoc();

    const QString& title() const { return m_title; }
    const QList<Page>& pages() const { return m_pages; }
    // The texts of one page (for checks and plain output).
    QStringList pageText(int index) const;
    // Widest line of the document, in characters.
    int maxColumns() const;

private:
    Line& openLine();

    QString m_title;
    QList<Page> m_pages{Page()};
    Orientation m_orientation = Orientation::Portrait;
    int m_pointSize = 10;
    bool m_lineOpen = false;
};
