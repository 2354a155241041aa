#pragma once
// The log-on as the main window's first show runs it: the log-on dialog over the
// window, then what the window shows of the user: the status panels, who is logged
// on (DataBaseName, UserLogin, UserId), the terminal key, the user's menu, the
// warning of a certificate about to expire, the time, and the sibling program
// TivraOrbe when the program folder holds it. UI thread only.

class TDmLogon;
class TFrmMenu;

// The main window's log-on service: false when the program must end.
bool RunLogon(TFrmMenu& menu);

// The steps after a successful log-on, on the shop connection.
void AfterLogon(TFrmMenu& menu, const TDmLogon& logon);
