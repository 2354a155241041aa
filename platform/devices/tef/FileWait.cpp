#include "platform/devices/tef/FileWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FileWaitResult WaitForFile(const QString& path, int timeoutMs, const std::function<bool(int msLeft)>& tick)
{
    const QFileInfo info(path);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0)
        inotify_add_watch(fd, QFile::encodeName(info.absolutePath()).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    QElapsedTimer clock;
    clock.start();
    qint64 nextTick = 1000;
    FileWaitResult result = FileWaitResult::TimedOut;
    for (;;) {
        // Checked after the watch is set, so a file that came in between is seen.
        if (QFile::exists(path)) {
            result = FileWaitResult::Appeared;
            break;
        }
        const qint64 elapsed = clock.elapsed();
        if (elapsed >= timeoutMs)
            break;
        if (tick && elapsed >= nextTick) {
            nextTick += 1000;
            if (!tick(int(timeoutMs - elapsed))) {
                result = FileWaitResult::Interrupted;
                break;
            }
        }
        const int slice = int(tick ? std::min<qint64>(timeoutMs - elapsed, nextTick - elapsed) : timeoutMs - elapsed);
        if (fd < 0) {
            usleep(10000);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, std::max(slice, 1)) > 0) {
            char buf[4096];
            while (read(fd, buf, sizeof buf) > 0) {
            }
        }
    }
    if (fd >= 0)
        close(fd);
    return result;
}
