/*
 * Writes the four connection keys one by one. Type, user name and password go through
 * EncodePassword(), so they suit only readers with the same codec key; the database path stays
 * plain text.
 */
#include "core/base/testsupport/IniDatabaseSection.h"

#include "core/base/Scramble.h"
#include "platform/base/IniFile.h"

void WriteIniDatabaseSection(const QString& iniPath, const QString& database, const QString& password)
{
    IniFile ini(iniPath);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), database);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(password));
}
