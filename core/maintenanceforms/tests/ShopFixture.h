#pragma once
// The form tests' shop: a database brought up by the schema library itself (every
// table and stored procedure, as a log-on upgrade leaves it), made once per test
// program, with one company (mail settings included), its accountant, the backup
// parameter and the SQL tool's right for user 1. Zafiranta.ini points at it.

#include <QString>

// Path of the shop database; made on first use.
QString ShopDatabase();

// Reconnects the process-wide shop connection to the shop database.
void ConnectShop();
