#pragma once
// The log-on as the main window's first show runs it: the log-on dialog over the
// window, which fills the session (CurrentSession()) once the user is checked; then,
// after the window shows the user, the warning of a certificate about to expire and
// the sibling program TivraOrbe when the program folder holds it. UI thread only.

class QWidget;

// The main window's log-on service: false when the program must end.
bool RunLogon(QWidget* owner);

// The steps after a successful log-on that are not the window's, on the session's
// connection.
void AfterLogon();
