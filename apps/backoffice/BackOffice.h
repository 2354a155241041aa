#pragma once
// The back office as the program puts it together: the forms its menu opens, one
// registration call per subsystem, and the main window's services with the shell's
// own (connection, clock, stock catch-up), the log-on dialog and what follows it, and
// the user's menu rows of USERSXOPTIONS. The program and its tests build the window
// from this one place. UI thread only.
//
// A subsystem with forms adds its call to RegisterBackOfficeForms, next to
// RegisterCoreForms, and shrinks the list of items not built yet in
// apps/backoffice/tests/test_menu_forms.cpp.

#include "core/shell/TFrmMenu.h"

// The forms of the application core: the registration base, the users' rights, the
// SQL tool, the backup and the e-mail dialog.
void RegisterCoreForms();

// Every form of the back office, one call per subsystem. Safe to call twice.
void RegisterBackOfficeForms();

TFrmMenu::Services BackOfficeMenuServices();
