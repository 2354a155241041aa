#pragma once
// Ends every running process of this user whose executable file name, or failing
// that its full path, equals `exeName` ignoring case; the calling process itself is
// never ended. True when the last attempt succeeded, false when nothing matched.
// Linux: reads /proc and sends SIGTERM. Never throws.

#include <QString>

bool KillProcess(const QString& exeName);
