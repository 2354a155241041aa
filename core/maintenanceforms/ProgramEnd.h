#pragma once
// How the maintenance forms end the program after a backup or a procedure refresh
// (the user starts it again). By default the application's event loop is left;
// tests put a recorder in its place. UI thread only.

#include <functional>

void EndProgram();
// Returns the previous handler; an empty handler restores the default.
std::function<void()> SetProgramEndHandler(std::function<void()> handler);
