#pragma once
// Code page 850, the character table our receipt printers are switched to: every
// Portuguese letter has a byte of its own there. Pure functions; never throw.

#include <QByteArray>
#include <QString>

// One byte per character; characters the table lacks become "?".
QByteArray ToCp850(const QString& text);

// The inverse: bytes 0x00-0x7F are ASCII, 0x80-0xFF come from the table.
QString FromCp850(const QByteArray& bytes);
