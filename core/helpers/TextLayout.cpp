/*
 * Pads, aligns, trims and splits texts for printed lines, fixed-width output and list boxes. The
 * padding functions build on ReplicateChar, which turns a zero or negative count into an empty
 * text, so callers can subtract lengths without testing the sign. AlignPrintText combines it with
 * firstChars to make a column. TrimText and IsBlank share one idea of a blank, any character below
 * code 33, and the list-box helpers rely on it.
 */
#include "core/helpers/TextLayout.h"

#include "core/helpers/HelperError.h"


namespace {

// The first n characters, and nothing for n <= 0: the layouts count widths that may
// come out negative, where QString::left would give the whole text.
QString firstChars(const QString& text, int n)
{
    return n <= 0 ? QString() : text.left(n);
}

QString alignError(int mode)
{
    switch (mode) {
    case AlignRight:
        return QStringLiteral("Não foi possivel alinhar a direita o texto para impressão.");
    case AlignCentre:
        return QStringLiteral("Não foi possivel centralizar o texto para impressão.");
    default:
        return QStringLiteral("Não foi possivel alinhar a esquerda o texto para impressão.");
    }
}

} // namespace

QString PadText(const QString& text, int length, QChar padChar, QStringView side)
{
    const QString fill = ReplicateChar(length - int(text.size()), padChar);
    const bool left = side.compare(u"L", Qt::CaseInsensitive) == 0;
    // The cut keeps the front whichever side is filled, so 12345 at length 3 gives 123. A negative
    // length gives an empty text.
    return firstChars(left ? fill + text : text + fill, length);
}

QString PadCharLeft(const QString& text, int length, QChar ch)
{
    return text.size() >= length ? text : ReplicateChar(length - int(text.size()), ch) + text;
}

QString PadCharRight(const QString& text, int length, QChar ch)
{
    return text.size() >= length ? text : text + ReplicateChar(length - int(text.size()), ch);
}

QString PadSpaceLeft(const QString& text, int width)
{
    // QString::right returns the whole text for a negative count, so such widths are stopped here.
    if (width <= 0)
        return QString();
    // Putting width blanks in front guarantees enough characters for the cut: 12 at width 5 gets
    // three blanks, and 123456 at width 4 gives 3456.
    return (ReplicateChar(width, QLatin1Char(' ')) + text).right(width);
}

QString ZeroPadLeft(const QString& text, int length)
{
    return PadCharLeft(text, length, QLatin1Char('0'));
}

QString ReplicateChar(int count, QChar ch)
{
    return count <= 0 ? QString() : QString(count, ch);
}

QString AlignPrintText(int mode, int width, const QString& text, const QString& label, QChar fill)
{
    // The mode is tested before the width, so alignError below receives one of the three known
    // modes.
    if (mode != AlignRight && mode != AlignCentre && mode != AlignLeft)
        throw HelperError(HelperError::Kind::Layout, QStringLiteral("AlignPrintText: modo deve ser 0, 1 ou 2"));
    if (width < 0)
        throw HelperError(HelperError::Kind::Layout, alignError(mode));

    // Cutting the text to width keeps free at zero or more. The label is not cut, which is how a
    // column can grow beyond width.
    const QString t = text.size() >= width ? firstChars(text, width) : text;
    const int free = width - int(t.size());
    QString result;
    switch (mode) {
    case AlignRight:
        // At width 12, the text 9,90 leaves 8 places; the label Total takes 5, so 3 fill
        // characters stand between them.
        result = label + ReplicateChar(free - int(label.size()), fill) + t;
        break;
    case AlignCentre: {
        // Both sides get the same count, so an odd remainder leaves one place over: 5 free places
        // give 2 and 2. The label plays no part in this mode.
        const QString side = ReplicateChar(free / 2, fill);
        result = side + t + side;
        break;
    }
    default:
        result = t + ReplicateChar(free - int(label.size()), fill) + label;
        break;
    }
    // Supplies the place left over by centring, as a blank at the right even when fill is another
    // character. The other two modes already reach width.
    if (result.size() < width)
        result += ReplicateChar(width - int(result.size()), QLatin1Char(' '));
    return result;
}

QString RemoveAccents(const QString& text)
{
    // The two strings are matched by index, so a letter added to one needs its partner at the same
    // place in the other.
    static const QString accented = QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ");
    static const QString plain = QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU");
    QString out = text;
    for (QChar& c : out) {
        // No listed letter has a code below 0xC0, so plain ASCII skips the search.
        if (c.unicode() < 0xC0)
            continue;
        const qsizetype i = accented.indexOf(c);
        if (i >= 0)
            c = plain.at(i);
    }
    return out;
}

QString TrimText(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Tabs and line breaks go as well as blanks, but a non-breaking space, code 160, stays.
    while (first < last && text.at(first).unicode() < 33)
        ++first;
    while (last > first && text.at(last - 1).unicode() < 33)
        --last;
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

bool IsBlank(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 33)
            return false;
    return true;
}

QStringList& SplitText(const QString& text, const QString& separator, QStringList& list)
{
    // An empty separator would be found at the same place again and again, and the loop below
    // would never end.
    if (separator.isEmpty()) {
        list.append(text);
        return list;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list.append(text.mid(from));
            return list;
        }
        list.append(text.mid(from, at - from));
        from = at + separator.size();
    }
}

int CountChar(const QString& text, QChar ch)
{
    // Comparing folded forms makes a and A count alike, whichever of the two is asked for.
    const QChar folded = ch.toCaseFolded();
    int n = 0;
    for (QChar c : text)
        if (c == ch || c.toCaseFolded() == folded)
            ++n;
    return n;
}

bool ListBoxHasItem(const QString& text, const QStringList& items)
{
    return items.contains(text, Qt::CaseSensitive);
}

QString ListBoxCodes(const QStringList& items)
{
    QString result;
    for (const QString& item : items) {
        // The first dash ends the code, so a description may contain dashes of its own.
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0)
            continue;
        const QString code = TrimText(item.left(dash));
        if (code.isEmpty())
            continue;
        // The comma depends on what has been kept so far, so skipped items leave no empty place in
        // the list.
        if (!result.isEmpty())
            result += QLatin1Char(',');
        result += code;
    }
    return result;
}

QString ToggleSelection(const QString& value)
{
    // A blank comes back rather than an empty text; IsBlank treats both alike, so the next call
    // sets the X again.
    return IsBlank(value) ? QStringLiteral("X") : QStringLiteral(" ");
}
