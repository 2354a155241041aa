/*
 * Settles the operator text and database text for start-up, parses an operator id and copies that
 * operator's user row with one SQL statement.
 */
#include "pos/CounterStartup.h"

#include "core/base/Config.h"
#include "platform/db/DbConnection.h"

OutcomeWith<CounterStartup> ResolveCounterStartup(const QStringList& arguments, const TConfig& config)
{
    // QStringList::value gives an empty string past the end, so a short argument list needs no
    // bounds check.
    const QString first = arguments.value(0).trimmed();
    const QString second = arguments.value(1).trimmed();
    if (first.isEmpty() && config.Login.trimmed().isEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("Erro ao Conectar DataBase"));
    CounterStartup s;
    s.operatorText = first.isEmpty() ? config.Login.trimmed() : first;
    const QString ini = config.DataBaseEcf.trimmed();
    // With no ini text, the arguments "7" and "C:/db" give "C:/db"; "7" alone leaves the database
    // empty and still succeeds.
    s.database = (!ini.isEmpty() || arguments.size() < 2) ? ini : second;
    return {Outcome::Success(), s};
}

std::optional<int> OperatorIdOf(const QString& text)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    // "12a" fails the parse and "0" fails the range test, so both give nullopt.
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

void MirrorPointSaleOperator(DbConnection& connection, int userId)
{
    // With no USERS row for the id the source is empty, so neither branch runs and nothing is
    // written.
    connection.execute(QStringLiteral("MERGE INTO USERSXPOINTSALE UPS USING (SELECT USU_ID, USU_NAME, USU_LOGIN, "
                                      "USU_STATUS, USU_TYPEUSER FROM USERS WHERE USU_ID = :USU_ID) USU "
                                      "ON UPS.UPS_ID = USU.USU_ID "
                                      "WHEN MATCHED THEN UPDATE SET UPS_NAME = USU.USU_NAME, UPS_LOGIN = USU.USU_LOGIN, "
                                      "UPS_STATUS = USU.USU_STATUS, UPS_TYPEUSER = USU.USU_TYPEUSER "
                                      "WHEN NOT MATCHED THEN INSERT (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_TYPEUSER) "
                                      "VALUES (USU.USU_ID, USU.USU_NAME, USU.USU_LOGIN, USU.USU_STATUS, USU.USU_TYPEUSER)"),
                       {{QStringLiteral("USU_ID"), userId}});
}
