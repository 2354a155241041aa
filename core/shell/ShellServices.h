#pragma once
// The main window's services as the running back office provides them: the shop
// connection of core/sql (SqlConection, ConnectDataBase, the server clock) and the
// user's menu rows of USERSXOPTIONS. The log-on and the counter-sales catch-ups are
// left empty for their modules to fill in.

#include "core/shell/TFrmMenu.h"
#include "platform/db/DbConnection.h"

TFrmMenu::Services DefaultMenuServices();

// USO_LONGDESC of the user's USERSXOPTIONS rows ordered by USO_ID, through the named
// query "sqqUsers"; empty when the read fails.
QStringList UserMenuOptions(DbConnection& connection, int userId);
