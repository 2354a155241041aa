/*
 * Fills the main window's service hooks with functions that fetch the shop connection anew at each
 * call.
 */
#include "core/shell/ShellServices.h"

#include "core/base/Config.h"
#include "core/lookups/BulkPosting.h"
#include "core/query/NamedQuery.h"
#include "core/sql/SqlConnections.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/IniFile.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DataSetError.h"

#include <QObject>

TFrmMenu::Services DefaultMenuServices()
{
    TFrmMenu::Services s;
    s.isConnected = [] { return SqlConection().isOpen(); };
    s.serverTime = [] {
        const QString time = DateTimeServer(SqlConection(), QStringLiteral("H"));
        // An empty answer is turned into an exception because the main window's timer takes an
        // exception here as a dropped connection and reconnects.
        if (time.isEmpty())
            throw TivraError(QStringLiteral("sem resposta do servidor"));
        return time;
    };
    s.connectDataBase = [](const QString& database) { return ConnectDataBase(database); };
    // Counter sales of past days whose stock is not posted yet are posted before the
    // report program reads the stock.
    s.updatePointSaleStock = [] { return UpdatePointSaleStock(SqlConection()); };
    // Read once, when the services are built; a later change of the ini file does not reach a
    // window already made.
    s.webServerStatusUrl = IniFile(IniConfigPath()).readString(QStringLiteral("SETTING"), QStringLiteral("NFESTATUSURL"));
    return s;
}
