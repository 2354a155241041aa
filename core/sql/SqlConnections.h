#pragma once
// The two process-wide connections of a program: the shop's database (`SqlConection`,
// opened at log-on and reopened when it drops) and the update server's (`SqlVersion`,
// opened for the update check). Both are attached by the routines below with the
// settings of Config(); TDmConexao wraps them. UI thread only. Nothing here throws:
// failures go to the day log and come back as false.

#include "platform/db/DbConnection.h"

#include <QString>

DbConnection& SqlConection();
DbConnection& SqlVersion();

// (Re)opens SqlConection on `database` (a path, or host:path). On failure writes
// "Erro ao conectar DataBase[<database>] <error>" to the day log and returns false.
bool ConnectDataBase(const QString& database);
// The same for SqlVersion; the log line starts "Erro ao conectar Version[".
bool ConnectVersionDataBase(const QString& database);

// What both attach with: user and password of Config(), the fixed role, waiting on
// locks up to 30 s, a 10 s connect time-out.
DbConnectionParams ConnectionParamsFor(const QString& database);
