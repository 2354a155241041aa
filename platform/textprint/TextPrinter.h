#pragma once
// Puts a TextDocument on paper: every document page on one sheet, the lines in a
// monospaced face at their point sizes, the whole page scaled down when its widest
// line or its lines together would not fit the sheet. Printers and PDF files go
// through the same drawing. UI thread; never throws (failures come back as false).

#include <QString>

class QPagedPaintDevice;
class QPrinter;
class TextDocument;

// Draws on a device that is ready to paint (its page layout set by the caller, or by
// the helpers below from the document's orientation). False when painting could not
// start.
bool PaintTextDocument(const TextDocument& doc, QPagedPaintDevice& device);

// Sets the printer's orientation from the document and prints it.
bool PrintTextDocument(const TextDocument& doc, QPrinter& printer);

// Writes an A4 PDF file.
bool WriteTextDocumentPdf(const TextDocument& doc, const QString& path);
