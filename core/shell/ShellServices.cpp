#include "core/shell/ShellServices.h"

#include "core/base/Config.h"
#include "core/query/NamedQuery.h"
#include "core/sql/SqlConnections.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/IniFile.h"
#include "platform/dataset/DataSetError.h"

#include <QObject>

#include <stdexcept>

QStringList UserMenuOptions(DbConnection& connection, int userId)
{
    QStringList options;
    QObject owner;
    try {
        ClientDataSet* rows = OpenNamedQuery(&owner, connection, QStringLiteral("sqqUsers"),
                                             QStringLiteral("SELECT USO_ID, USU_ID, USO_LONGDESC FROM USERSXOPTIONS "
                                                            "WHERE USU_ID = :USU_ID ORDER BY USO_ID"),
                                             {{QStringLiteral("USU_ID"), userId}});
        if (rows) {
            for (rows->First(); !rows->Eof(); rows->Next())
                options << rows->FieldByName(QStringLiteral("USO_LONGDESC"))->asString();
        }
    } catch (const DataSetError&) {
        options.clear();
    }
    FreeNamedQuery(&owner, QStringLiteral("sqqUsers"));
    return options;
}

TFrmMenu::Services DefaultMenuServices()
{
    TFrmMenu::Services s;
    s.isConnected = [] { return SqlConection().isOpen(); };
    s.serverTime = [] {
        const QString time = DateTimeServer(SqlConection(), QStringLiteral("H"));
        if (time.isEmpty())
            throw std::runtime_error("sem resposta do servidor");
        return time;
    };
    s.connectDataBase = [](const QString& database) { return ConnectDataBase(database); };
    s.menuOptions = [](int userId) { return UserMenuOptions(SqlConection(), userId); };
    s.webServerStatusUrl = IniFile(IniConfigPath()).readString(QStringLiteral("SETTING"), QStringLiteral("NFESTATUSURL"));
    return s;
}
