#pragma once
// The shop database of a benchmark in a scratch program folder. Each step ends the
// program with a message when it fails.

#include <QString>

// The embedded engine's root and the day log in the program folder `home` (the one
// TIVRA_HOME names; the application object exists).
void StartBenchEngine(const QString& home);
// An empty embedded database `fileName` in `home`, named in its Zafiranta.ini, brought
// to the current schema by the schema library.
QString CreateShopBenchDatabase(const QString& home, const QString& fileName);
// The program's shop connection (SqlConection) opened on it.
void ConnectBenchShop(const QString& path);
