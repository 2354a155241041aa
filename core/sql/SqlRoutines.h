#pragma once
// The statement routines every module uses besides its data modules: run one
// statement, read the server's clock, look one column up. They never throw and show
// nothing: a failure is written to the day log and answered as the routine says.
// With Config().SQLLog on, ExecuteSQL and OpenQuery also log their time
// ("Open Query demorou (<ms> ms \r<statement>").
//
// Each routine has a form that binds values by name (":NAME" in the text, values in a
// QVariantMap); any value that comes from outside the program (typed, read from a
// file, received) goes that way, never spliced into the text. Table and column names
// are code constants.

#include "platform/db/DbConnection.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Runs one statement unprepared (no parameters). False when it failed, after two
// day-log lines: "Erro na função OpenQuery - \r<statement>\r<error>" and
// "Verificando conexão com banco de dados...".
bool ExecuteSQL(DbConnection& connection, const QString& sql);
// The same with bound values (prepared).
bool ExecuteSQL(DbConnection& connection, const QString& sql, const QVariantMap& params);

// Runs one statement, prepared, in a transaction of its own that commits. A failure
// writes "Erro na função OpenQuery - \r<statement>\r<error>"; the result is false,
// except for a primary-key or unique-constraint violation, which counts as done (an
// INSERT of a row that is already there).
bool OpenQuery(DbConnection& connection, const QString& sql);
bool OpenQuery(DbConnection& connection, const QString& sql, const QVariantMap& params);

// The server's current date "dd/mm/yyyy" (kind "D"), time "hh:nn:ss" (kind "H"), or
// both "dd/mm/yyyy hh:nn:ss" (any other kind); empty after a failure.
QString DateTimeServer(DbConnection& connection, const QString& kind);

// The text of `column` in the first row of `table` whose `keyColumn` equals `value`,
// with `extraCondition` appended after it; empty when the value is empty (nothing is
// asked), nothing matches or the query fails ("Erro ao executar Description -
// <error>"). The value is always bound, never written into the statement; table,
// columns and the condition are the caller's code, and the condition takes its
// values as :NAMES bound from `params`.
QString Description(DbConnection& connection, const QString& table, const QString& column,
                    const QString& keyColumn, const QVariant& value, const QString& extraCondition = QString(),
                    const QVariantMap& params = {});

// As Description, but `result` changes only when the lookup found a non-empty text.
void DescriptionIfFound(DbConnection& connection, const QString& table, const QString& column,
                        const QString& keyColumn, const QVariant& value, const QString& extraCondition,
                        const QVariantMap& params, QString& result);

// A result value as the routines hand it out as text: dates "dd/mm/yyyy", times
// "hh:nn:ss", decimals with the column's decimals and a point, NULL as "".
QString DbValueText(const QVariant& value, const DbColumn& column);
