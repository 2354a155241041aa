#pragma once
// Waiting for a file to appear in a folder without polling on a timer: the folder
// is watched through inotify and the wait wakes as soon as a file is closed after
// writing or moved in. `tick` runs about once a second (and may end the wait by
// answering false). Shared by the TEF client, its fake gateway and the benchmark.
// Free function; never throws.

#include <QString>

#include <functional>

enum class FileWaitResult { Appeared, TimedOut, Interrupted };

FileWaitResult WaitForFile(const QString& path, int timeoutMs, const std::function<bool(int msLeft)>& tick = {});
