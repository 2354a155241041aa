/*
 * Sends SQL over one borrowed connection and turns a caught DbError or std::exception into a false
 * result plus a stored message. run() and rows() also write the failure to the day log, while
 * exec() and catalogue() leave the wording to their caller. All four share the last-error text,
 * which a later success does not clear, so it means something only right after a reported failure.
 */
#include "schema/SchemaSession.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>

namespace {

// Timing line of the SQLLog switch, written by the statement routine only; the
// parenthesis stays open as the other programs write it.
void timingLine(const QElapsedTimer& t, const QString& sql)
{
    if (Config().SQLLog)
        WriteLog(QStringLiteral("Open Query demorou (%1 ms \r%2").arg(t.elapsed()).arg(sql));
}

QList<QVariantList> toRows(const DbResult& r)
{
    QList<QVariantList> out;
    out.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        const auto row = r.row(i);
        out.append(QVariantList(row.begin(), row.end()));
    }
    return out;
}

} // namespace

SchemaSession::SchemaSession(DbConnection& db)
    : m_db(db)
{
}

SchemaSession::~SchemaSession() = default;

// Once set, the lost flag stays set: a later failure of another kind replaces the message but not
// the flag.
void SchemaSession::noteFailure(const DbError& e)
{
    m_lastError = e.message();
    if (e.isLostConnection())
        m_lost = true;
}

bool SchemaSession::run(const QString& sql, const QVariantMap& params)
{
    QElapsedTimer t;
    t.start();
    bool ok = true;
    try {
        if (params.isEmpty())
            m_db.executeDirect(sql);
        else
            m_db.execute(sql, params);
    } catch (const DbError& e) {
        noteFailure(e);
        WriteLog(QStringLiteral("Erro na função OpenQuery - \r%1\r%2").arg(sql, e.message()));
        // A duplicate key counts as done, so repeating an insert whose row is already there does
        // not stop a chain of steps. The line is still logged and lastError() still changes.
        ok = e.isKeyConstraintViolation() || e.isUniqueViolation();
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        WriteLog(QStringLiteral("Erro na função OpenQuery - \r%1\r%2").arg(sql, m_lastError));
        ok = false;
    }
    timingLine(t, sql);
    return ok;
}

// The list is empty both after a failure and when no row matches; only `ok` tells the two apart.
QList<QVariantList> SchemaSession::rows(const QString& sql, const QVariantMap& params, bool* ok)
{
    QList<QVariantList> out;
    bool good = true;
    try {
        out = toRows(m_db.query(sql, params));
    } catch (const DbError& e) {
        noteFailure(e);
        WriteLog(QStringLiteral("Erro ao executar query %1 - %2").arg(sql, e.message()));
        good = false;
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        WriteLog(QStringLiteral("Erro ao executar query %1 - %2").arg(sql, m_lastError));
        good = false;
    }
    if (ok)
        *ok = good;
    return out;
}

void SchemaSession::log(const QString& text)
{
    WriteLog(text);
}

bool SchemaSession::exec(const QString& sql, QString* error)
{
    bool ok = true;
    try {
        m_db.executeDirect(sql);
    } catch (const DbError& e) {
        noteFailure(e);
        ok = false;
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        ok = false;
    }
    if (!ok && error)
        *error = m_lastError;
    return ok;
}

bool SchemaSession::catalogue(const QString& sql, const QVariantMap& params, DbResult& out, QString* error,
                              bool keepPrepared)
{
    try {
        if (!keepPrepared) {
            out = m_db.query(sql, params);
            return true;
        }
        // The lookup inserts an empty pointer for new SQL text. If prepare() then throws, the
        // handlers below remove that entry; they also discard a statement whose query failed, so
        // the next call prepares it afresh.
        auto& stmt = m_prepared[sql];
        if (!stmt)
            stmt = std::make_shared<DbStatement>(m_db.prepare(sql));
        out = stmt->query(params);
        return true;
    } catch (const DbError& e) {
        noteFailure(e);
        m_prepared.remove(sql);
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        m_prepared.remove(sql);
    }
    if (error)
        *error = m_lastError;
    return false;
}
