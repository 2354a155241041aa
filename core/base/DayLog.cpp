/*
 * Appends stamped lines to a file named after the day, and plain lines to a file the caller names.
 * Both ways end in appendLine, whose result is dropped, so a caller learns nothing of a failed
 * write. The clock and folder overrides are kept in function statics and looked up at each call,
 * so a change takes effect from the next line written.
 */
#include "core/base/DayLog.h"

#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QFile>

namespace {

std::function<QDateTime()>& logClock()
{
    static std::function<QDateTime()> c;
    return c;
}

QString& folderOverride()
{
    static QString f;
    return f;
}

QDateTime now()
{
    // An unset std::function tests as false, which is how an empty clock brings back the local
    // time.
    return logClock() ? logClock()() : QDateTime::currentDateTime();
}

bool appendLine(const QString& path, const QByteArray& line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool ok = f.write(line) == line.size();
    f.close();
    return ok;
}

} // namespace

void SetDayLogClock(std::function<QDateTime()> c)
{
    logClock() = std::move(c);
}

void SetDayLogFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString DayLogFolder()
{
    return folderOverride().isEmpty() ? ProgramFile(QStringLiteral("Log")) : folderOverride();
}

QString DayLogFile()
{
    return DayLogFolder() + QLatin1Char('/') + now().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

void WriteLogLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    try {
        // The clock is read once, so the file name and the stamps agree even when midnight passes
        // during the call.
        const QDateTime t = now();
        const QString folder = DayLogFolder();
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            return;
        const QString path = folder + QLatin1Char('/') + t.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        const QString stamp = t.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) + QStringLiteral(" : ");
        QString text;
        for (const QString& line : lines)
            text += stamp + line + QStringLiteral("\r\n");
        appendLine(path, text.toUtf8());
    } catch (...) {
        // The log must never take its caller down.
    }
}

void WriteLog(const QString& text)
{
    WriteLogLines({text});
}

void WriteFileLine(const QString& fileName, const QString& text)
{
    try {
        appendLine(fileName, (text + QStringLiteral("\r\n")).toUtf8());
    } catch (...) {
    }
}
