#pragma once
// The users' menu rights as the rights form keeps them: rows of USERSXOPTIONS (USO_ID,
// USU_ID, USO_LONGDESC, the component name of an allowed menu item), switched one by
// one; the main window reads them at log-on to show only those items. Values go bound,
// never into the statement text. UI thread; never throws: failures are the day-log
// lines below and empty answers.

#include <QString>
#include <QStringList>

class DbConnection;

// USO_LONGDESC of the user's rows ordered by USO_ID (the main window's MontaMenu).
// A failed query logs "Erro ao executar query <sql> - <error>" and gives none.
QStringList UserMenuOptions(DbConnection& db, int userId);

// Names of the active users but the reserved one, in the order the query returns
// them. A failure logs "Erro - <error>".
QStringList ActiveUserNames(DbConnection& db);

// USU_ID of the first active user with exactly that name; 0 when none (or on a
// failure, logged as "Erro - <error>").
int ActiveUserIdByName(DbConnection& db, const QString& name);

// Names of the items directly under a top menu that the program wires (submenu
// parents and program items included, separators not): what a user may be given a
// right to, and what the first administrator gets.
QStringList GrantableMenuItems();

// Grants the item when the user lacks it (a new row with its key from SEQUENCES),
// otherwise removes every row of the user naming it. False when nothing changed: a
// failed statement logs "Erro ao executar query" + the statement, any error
// "Erro - <error>".
bool ToggleUserOption(DbConnection& db, int userId, const QString& itemName);

// The right to change product prices outside a purchase's apply (the bulk price
// change, a purchase order's item): an active supervisor (USU_TYPEUSER 1) holding an
// active row of the product registration's item "frmProduct". False for anyone else
// and on a failure ("Erro - <error>" in the day log).
bool MayChangeProductPrices(DbConnection& db, int userId);
