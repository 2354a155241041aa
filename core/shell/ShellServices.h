#pragma once
// The main window's services as the running back office provides them: the shop
// connection of core/sql (SqlConection, ConnectDataBase, the server clock) and the
// user's menu rows of USERSXOPTIONS. The log-on and the counter-sales catch-ups are
// left empty for their modules to fill in.

#include "core/logon/UserRights.h" // UserMenuOptions, the user's menu rows
#include "core/shell/TFrmMenu.h"
#include "platform/db/DbConnection.h"

TFrmMenu::Services DefaultMenuServices();
