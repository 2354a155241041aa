#pragma once
// What the tax files share: their error type, the cleaning of texts that go into
// fixed positions or delimited fields, and the atomic write of a finished file.

#include "platform/base/TivraError.h"

#include <QByteArray>
#include <QString>

// A value that no layout rule can lay out, or a file that could not be written.
// message() is the user's text (Portuguese).
class TaxFileError : public TivraError
{
public:
    using TivraError::TivraError;
};

// The text with the field separator `|`, line breaks, tabs and every other control
// character removed, and runs of blanks left as one blank; leading and trailing
// blanks are dropped (the validators refuse them).
QString CleanTaxText(const QString& text);

// CleanTaxText, then the accents taken off the letters ("Ação" -> "Acao") and every
// character outside printable ASCII removed: the form of fixed-position files.
QString AsciiTaxText(const QString& text);

// Only the digits of the text ("12.345.678/0001-90" -> "12345678000190").
QString DigitsOnly(const QString& text);

// Writes the whole content under `path` or nothing: the bytes go to a temporary file
// beside it that replaces `path` only once complete. Throws TaxFileError naming the
// file when it cannot be written.
void WriteWholeFile(const QString& path, const QByteArray& content);
