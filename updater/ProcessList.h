#pragma once
// Running programs, as the copy step needs to know them: whether some process other
// than this one runs a given executable. Reads /proc; never throws.

#include <QString>

// True when a running process's executable equals `exeName`, compared once by its
// file name and once by its full path, both without regard to case. This process
// never counts: the updater may replace its own file.
bool processExists(const QString& exeName);
