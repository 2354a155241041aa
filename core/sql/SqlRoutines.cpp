/*
 * Turns statements and one-value lookups on the caller's connection into plain results, catching
 * DbError and writing it to the day log. The public statement overloads funnel into two helpers:
 * one reports a failure as false, the other accepts a duplicate key as done. Lookups build their
 * text in Description, run it in lookUp and format the cell with DbValueText. No state is kept
 * between calls, so an empty text can mean no row, a NULL or a failure, and only the log tells the
 * last one apart.
 */
#include "core/sql/SqlRoutines.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTime>

namespace {

// The timing line of the statement routines, written after the statement whether it
// ran or not.
class SqlTiming final
{
public:
    explicit SqlTiming(const QString& sql)
        : m_sql(sql)
        , m_on(Config().SQLLog)
    {
        if (m_on)
            m_timer.start();
    }
    ~SqlTiming()
    {
        // The statement goes in with the last arg, so a %1 inside it stays as written. m_on was
        // read at construction, so a setting switched on midway never reads a timer that was not
        // started.
        if (m_on)
            WriteLog(QStringLiteral("Open Query demorou (%1 ms \r%2").arg(m_timer.elapsed()).arg(m_sql));
    }
    SqlTiming(const SqlTiming&) = delete;
    SqlTiming& operator=(const SqlTiming&) = delete;

private:
    // A reference, not a copy, so the statement text must outlive this object; both users pass
    // their own parameter, which does.
    const QString& m_sql;
    bool m_on;
    QElapsedTimer m_timer;
};

void logStatementError(const QString& sql, const QString& message)
{
    WriteLog(QStringLiteral("Erro na função OpenQuery - \r%1\r%2").arg(sql, message));
}

bool executeSql(DbConnection& connection, const QString& sql, const QVariantMap* params)
{
    // Declared before the try, so it is destroyed after the catch: a failed statement logs its
    // error lines first and its time last.
    SqlTiming timing(sql);
    try {
        if (params)
            connection.execute(sql, *params);
        else
            connection.executeDirect(sql);
        return true;
    } catch (const DbError& e) {
        logStatementError(sql, e.message());
        WriteLog(QStringLiteral("Verificando conexão com banco de dados..."));
        return false;
    }
}

bool openQuery(DbConnection& connection, const QString& sql, const QVariantMap& params)
{
    // Every statement runs in a transaction of its own that commits, and rolls back
    // when it fails, so schema work (CREATE, ALTER) needs no separate handling.
    SqlTiming timing(sql);
    try {
        connection.execute(sql, params);
        return true;
    } catch (const DbError& e) {
        logStatementError(sql, e.message());
        // A duplicate key is still logged, although the answer is true.
        return e.isKeyConstraintViolation();
    }
}

const QString descriptionKey = QStringLiteral("DESCRIPTION_KEY");

QString lookUp(DbConnection& connection, const QString& sql, const QVariantMap& params)
{
    try {
        const DbResult r = connection.query(sql, params);
        if (r.isEmpty() || r.columnCount() == 0)
            return QString();
        return DbValueText(r.value(0, 0), r.columns().first());
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar Description - ") + e.message());
        return QString();
    }
}

bool isEmptyValue(const QVariant& v)
{
    // A number 0 is not empty and is looked up; only an invalid variant or a zero-length text or
    // byte array skips the query.
    return !v.isValid() || ((v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) && v.toString().isEmpty());
}

} // namespace

QString DbValueText(const QVariant& value, const DbColumn& column)
{
    if (!value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3, while
        // values from 1e15 up switch to exponent form.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        // Money's type id is given at run time, so it cannot be a case label. The bound keeps the
        // decimals between 0 and Money::Scale whatever scale the column reports.
        if (value.typeId() == qMetaTypeId<Money>())
            return value.value<Money>().toPlain(qBound(0, column.scale, Money::Scale));
        return value.toString();
    }
}

bool ExecuteSQL(DbConnection& connection, const QString& sql)
{
    return executeSql(connection, sql, nullptr);
}

bool ExecuteSQL(DbConnection& connection, const QString& sql, const QVariantMap& params)
{
    return executeSql(connection, sql, &params);
}

bool OpenQuery(DbConnection& connection, const QString& sql)
{
    return openQuery(connection, sql, {});
}

bool OpenQuery(DbConnection& connection, const QString& sql, const QVariantMap& params)
{
    return openQuery(connection, sql, params);
}

QString DateTimeServer(DbConnection& connection, const QString& kind)
{
    const QString sql = QStringLiteral(
        "SELECT CURRENT_DATE DATA, CURRENT_TIME HORA, CURRENT_TIMESTAMP DATAHORA FROM  RDB$DATABASE ");
    try {
        const DbResult r = connection.query(sql);
        if (r.isEmpty())
            return QString();
        if (kind == QLatin1String("D"))
            return r.value(0, 0).toDate().toString(QStringLiteral("dd/MM/yyyy"));
        if (kind == QLatin1String("H"))
            return r.value(0, 1).toTime().toString(QStringLiteral("HH:mm:ss"));
        return r.value(0, 2).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro na função DateTimeServer") + e.message());
        WriteLog(QStringLiteral("Erro ao executar query ") + sql);
        return QString();
    }
}

QString Description(DbConnection& connection, const QString& table, const QString& column, const QString& keyColumn,
                    const QVariant& value, const QString& extraCondition, const QVariantMap& params)
{
    if (isEmptyValue(value))
        return QString();
    QVariantMap all = params;
    all.insert(descriptionKey, value);
    // The condition is glued straight behind the parameter name, so it must begin with a space, as
    // in " AND X = :Y"; without it the name itself would grow.
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :%4%5").arg(column, table, keyColumn, descriptionKey, extraCondition);
    return lookUp(connection, sql, all);
}

void DescriptionIfFound(DbConnection& connection, const QString& table, const QString& column, const QString& keyColumn,
                        const QVariant& value, const QString& extraCondition, const QVariantMap& params, QString& result)
{
    const QString found = Description(connection, table, column, keyColumn, value, extraCondition, params);
    if (!found.isEmpty())
        result = found;
}
