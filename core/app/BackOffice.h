#pragma once
// The back office as the program puts it together: the main window's services with
// the shell's own (connection, clock, stock catch-up), the log-on dialog and what
// follows it, and the user's menu rows of USERSXOPTIONS. The program and its tests
// build the window from this one place. UI thread only.

#include "core/shell/TFrmMenu.h"

TFrmMenu::Services BackOfficeMenuServices();
