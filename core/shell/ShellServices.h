#pragma once
// The main window's services that the shell's own layers provide: the shop
// connection of core/sql (SqlConection, ConnectDataBase, the server clock) and the
// counter-sales stock catch-up. The log-on, the user's menu rows and the receivables
// catch-up belong to other modules; the program fills them in.

#include "core/shell/TFrmMenu.h"

TFrmMenu::Services DefaultMenuServices();
