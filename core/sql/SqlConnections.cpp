#include "core/sql/SqlConnections.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"

namespace {

bool connect(DbConnection& c, const QString& database, const QString& logPrefix)
{
    c.close();
    try {
        c.open(ConnectionParamsFor(database));
        return c.isOpen();
    } catch (const DbError& e) {
        WriteLog(logPrefix + database + QStringLiteral("] ") + e.message());
        return false;
    }
}

} // namespace

DbConnection& SqlConection()
{
    static DbConnection c;
    return c;
}

DbConnection& SqlVersion()
{
    static DbConnection c;
    return c;
}

DbConnectionParams ConnectionParamsFor(const QString& database)
{
    // The driver name of the configuration (DBType) names the only engine there is;
    // dialect 3, UTF8, read committed, waiting on locks, no commit-retaining and whole
    // blobs are fixed by the data layer.
    DbConnectionParams p;
    p.database = database;
    p.user = Config().User_Name;
    p.password = Config().Password;
    p.role = QStringLiteral("RoleName");
    p.lockTimeoutSeconds = 30;
    p.connectTimeoutSeconds = 10;
    return p;
}

bool ConnectDataBase(const QString& database)
{
    return connect(SqlConection(), database, QStringLiteral("Erro ao conectar DataBase["));
}

bool ConnectVersionDataBase(const QString& database)
{
    return connect(SqlVersion(), database, QStringLiteral("Erro ao conectar Version["));
}
