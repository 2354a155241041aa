#pragma once
// Filling, alignment and clean-up of texts for the 48-column receipt printer, the
// fixed-width text files and the list boxes. Pure functions; widths and lengths count
// characters. Only AlignPrintText throws (HelperError, Kind::Layout).

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// The three column modes of AlignPrintText.
enum AlignMode : int {
    AlignRight = 0,
    AlignCentre = 1,
    AlignLeft = 2,
};

// padChar repeated in front (side "L", either case) or behind up to length, then cut
// to the first length characters.
QString PadText(const QString& text, int length, QChar padChar, QStringView side);
// ch in front / behind up to length; a longer text comes back unchanged.
QString PadCharLeft(const QString& text, int length, QChar ch);
QString PadCharRight(const QString& text, int length, QChar ch);
// Right-aligned in width columns; a longer text keeps its rightmost characters.
QString PadSpaceLeft(const QString& text, int width);
QString ZeroPadLeft(const QString& text, int length);
// ch count times; empty for a count of 0 or less.
QString ReplicateChar(int count, QChar ch);

// One column of a receipt line, at least width characters: mode 0 label, fill and the
// text at the right; mode 1 the text centred between fills; mode 2 the text, fill and
// the label at the right end. The text is cut to width; a label and text together
// longer than the width give a longer column. Short results are completed with blanks.
// Throws HelperError with the mode's message for a negative width, and one naming
// the modes for a mode other than 0, 1 or 2.
QString AlignPrintText(int mode, int width, const QString& text, const QString& label = QString(),
                       QChar fill = QLatin1Char(' '));

// The accented letters printers and files cannot take, replaced by plain ones.
QString RemoveAccents(const QString& text);
// Leading and trailing characters below code 33 removed.
QString TrimText(const QString& text);
bool IsBlank(const QString& text);

// Appends the pieces of text between separators to list and returns it; a trailing
// separator gives an empty last piece, an empty text one empty piece, an empty
// separator the whole text.
QStringList& SplitText(const QString& text, const QString& separator, QStringList& list);
// How many characters equal ch, letters compared without case.
int CountChar(const QString& text, QChar ch);

// List-box items are "code - description"; the helpers take the items as a list.
bool ListBoxHasItem(const QString& text, const QStringList& items);
// The codes (text before the first "-", trimmed) joined with ","; items without a code
// are left out so the list can go into an IN condition.
QString ListBoxCodes(const QStringList& items);

// The mark column "X" of the selection grids: "X" when the trimmed mark is empty,
// one blank otherwise.
QString ToggleSelection(const QString& value);
