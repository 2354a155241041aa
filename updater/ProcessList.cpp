/*
 * Answers whether a program is running by walking the numeric folders of /proc and comparing the
 * file behind each exe link with the wanted name.
 */
#include "updater/ProcessList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool processExists(const QString& exeName)
{
    if (exeName.isEmpty())
        return false;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (pid == self || pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        // The link reads as empty for kernel threads, processes that have just ended and those
        // this user may not inspect; they are passed over.
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        // A program whose file was replaced while it ran still counts.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (exe.compare(exeName, Qt::CaseInsensitive) == 0
            || QFileInfo(exe).fileName().compare(exeName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
