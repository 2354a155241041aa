#pragma once
// The day log: ProgramDir()/Log/yyyymmdd.log, one line per event,
// "dd-mm-yyyy hh:nn:ss : text" + CR LF. Every line opens, appends and closes the file
// so two programs sharing the folder interleave whole lines. Never throws; a line
// that cannot be written is dropped.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

void WriteLog(const QString& text);
// Several lines of one event, each stamped as WriteLog stamps it, in one append.
void WriteLogLines(const QStringList& lines);

// Appends text + CR LF to the named file, creating the file (not its folder).
void WriteFileLine(const QString& fileName, const QString& text);

// The folder and file the next line goes to.
QString DayLogFolder();
QString DayLogFile();

// Test hooks: a clock in place of the local time, a folder in place of
// ProgramDir()/Log. Empty values restore the defaults.
void SetDayLogClock(std::function<QDateTime()> clock);
void SetDayLogFolder(const QString& folder);
