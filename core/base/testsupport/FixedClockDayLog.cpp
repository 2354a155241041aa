/*
 * Redirects the process-wide day log for one test and reads its file back. The reading methods
 * depend on the folder chosen by start(), which stop() leaves in place.
 */
#include "core/base/testsupport/FixedClockDayLog.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/testsupport/TestEnv.h"

#include <QDateTime>
#include <QFile>

void FixedClockDayLog::start()
{
    m_folder = TestEnv::newDir(QStringLiteral("log"));
    SetDayLogFolder(m_folder);
    SetDayLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0)); });
    Config().SQLLog = false;
}

void FixedClockDayLog::stop()
{
    SetDayLogFolder(QString());
    SetDayLogClock(nullptr);
    Config().SQLLog = false;
}

QStringList FixedClockDayLog::stampedLines() const
{
    // The name follows from the date start() gives the clock.
    QFile f(m_folder + QStringLiteral("/20260309.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList FixedClockDayLog::lines() const
{
    QStringList lines = stampedLines();
    // Cuts by length: the stamp is 22 characters.
    for (QString& l : lines)
        l = l.mid(Stamp.size());
    return lines;
}
