#pragma once
// Byte counts for the progress line: "512 Byte(s)", "2 KB", "3,50 MB". Pure; never throws.

#include <QLocale>
#include <QString>

// The largest power of 1024 strictly below the count chooses the unit (a count up
// to 1024 stays in bytes); bytes and kilobytes without decimals, megabytes on with
// two, in the locale's decimal separator; a blank before the unit when `spaced`.
QString FormatBytes(qint64 bytes, bool spaced = false, const QLocale& locale = QLocale());
