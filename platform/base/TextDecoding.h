#pragma once
// Text files that other programs write: our own exports and ini files are UTF-8,
// Windows programs write the ANSI code page (Windows-1252). A file is read as UTF-8
// when it starts with the UTF-8 byte-order mark (which is dropped) or is valid UTF-8
// throughout, and as Windows-1252 otherwise. Pure functions; any thread; no throws.

#include <QByteArray>
#include <QString>

QString DecodeText(const QByteArray& bytes);
// The bytes as Windows-1252, whatever they hold.
QString DecodeWindows1252(const QByteArray& bytes);
