#pragma once
// The start-up rules of the counter program that need no window: which operator id
// and which database text the command line and the ini give, and the operator's row
// of USERSXPOINTSALE that the counter's sales point at. QtCore; UI thread.

#include "core/base/Outcome.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TConfig;
class DbConnection;

struct CounterStartup {
    QString operatorText; // the first parameter, or the ini's Login
    QString database;     // the ini's DataBaseEcf, or the second parameter
};

// `arguments` without the program's own name. Refused "Erro ao Conectar DataBase"
// when neither the first parameter nor the ini's Login names an operator. The ini's
// DataBaseEcf wins whenever it is set, and also when there is no second parameter
// (an empty text then, which the connection refuses).
OutcomeWith<CounterStartup> ResolveCounterStartup(const QStringList& arguments, const TConfig& config);

// The operator id of the text: a whole number above 0; nullopt otherwise.
std::optional<int> OperatorIdOf(const QString& text);

// Writes the USERSXPOINTSALE row of the operator from its USERS row (same id, name,
// login, status and type), creating or refreshing it; no other row is touched. The
// counter's sales point at that table. Throws DbError.
void MirrorPointSaleOperator(DbConnection& connection, int userId);
