#pragma once
// How much a reader takes in before it gives up with SheetError::TooLarge, so that a
// damaged or hostile file (a zip bomb, a cell of a gigabyte) ends in a message
// instead of exhausting memory. The defaults sit far above any real shop sheet.
// Value type.

#include <QtGlobal>

struct SheetLimits
{
    // Uncompressed bytes of the worksheet part (streamed, never held whole).
    qint64 sheetBytes = qint64(4) << 30;
    // What the shared strings, which are kept, take in memory: their characters
    // and each string's own cost. A part of a few hundred kilobytes can hold
    // millions of tiny strings, so the part's size alone bounds nothing.
    qint64 sharedStringBytes = qint64(128) << 20;
    // Uncompressed bytes of the shared-string part (streamed).
    qint64 sharedStringPartBytes = qint64(256) << 20;
    // Uncompressed bytes of every other part (relationships, workbook, styles).
    qint64 otherPartBytes = qint64(64) << 20;
    // Longest text, tag or comment of a part: bounds one cell's text (a cell holds
    // at most 32,767 characters).
    qsizetype tokenBytes = qsizetype(1) << 20;
    // The format's own bounds.
    int rows = 1048576;
    int columns = 16384;
};
