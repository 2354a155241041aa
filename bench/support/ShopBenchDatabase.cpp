/*
 * Prepares a benchmark's database in steps that end the process with exit code 1 on failure. The
 * engine has to be started first; then the database is created, entered in the ini file and
 * upgraded, and its returned path is what the connection step takes.
 */
#include "bench/support/ShopBenchDatabase.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/Scramble.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"
#include "schema/SchemaLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace {

void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

} // namespace

void StartBenchEngine(const QString& home)
{
    QString error;
    if (!EnsureEmbeddedFirebird(&error))
        fail(error);
    SetDayLogFolder(home + QStringLiteral("/Log"));
}

void ConnectBenchShop(const QString& path)
{
    // The user name is set in the shared configuration before connecting, since the connect call
    // is given the path alone.
    Config().User_Name = QStringLiteral("SYSDBA");
    if (!ConnectDataBase(path))
        fail(QStringLiteral("cannot connect to ") + path);
}

QString CreateShopBenchDatabase(const QString& home, const QString& fileName)
{
    const QString path = home + QLatin1Char('/') + fileName;
    QString error;
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error))
        fail(error);
    IniFile ini(home + QStringLiteral("/Zafiranta.ini"));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), path);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(QStringLiteral("x")));
    std::printf("upgrading an empty database...\n");
    // Flushed so that the notice shows before the long upgrade even when output goes to a pipe.
    std::fflush(stdout);
    // Zero is success; any other result ends the run.
    if (ZafirantaLib::UpdateDataBaseZafiranta(path) != 0)
        fail(QStringLiteral("upgrade failed"));
    return path;
}
