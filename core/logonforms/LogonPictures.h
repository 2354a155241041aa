#pragma once
// The pictures of the log-on's windows, drawn so that they look the same on every
// desktop and need no image files beside the program.

#include <QPixmap>

// The emblem of the log-on's left panel and of the splash, `side` pixels square.
QPixmap LogonEmblem(int side);
