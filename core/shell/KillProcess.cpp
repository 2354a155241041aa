/*
 * Walks the numeric folders of /proc, resolves each process's exe link and sends SIGTERM to those
 * whose file name or full path matches, without waiting for them to end.
 */
#include "core/shell/KillProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

bool KillProcess(const QString& exeName)
{
    const QString wanted = exeName.toUpper();
    const qint64 self = QCoreApplication::applicationPid();
    bool result = false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        // Processes of other users have an unreadable exe link and are passed over.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe.isEmpty())
            continue;
        // Linux adds " (deleted)", 10 characters, to the link when the program file was removed or
        // replaced while running. Without the cut such a process would not match.
        const QString path = exe.endsWith(QStringLiteral(" (deleted)")) ? exe.chopped(10) : exe;
        if (QFileInfo(path).fileName().toUpper() != wanted && path.toUpper() != wanted)
            continue;
        result = ::kill(pid_t(pid), SIGTERM) == 0;
    }
    return result;
}
