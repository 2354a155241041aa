#pragma once
// The [DATABASE] section of a test's ini file: the Firebird type, `database`, SYSDBA
// and `password`, scrambled as the programs read them. Creates or updates the file;
// never throws.

#include <QString>

void WriteIniDatabaseSection(const QString& iniPath, const QString& database, const QString& password);
