/*
 * Keeps the one session record of the program, created at the first CurrentSession() call; logOn()
 * fills it and clear() empties it, but neither touches a connection set by setConnection(), which
 * connection() prefers over the shop's own.
 */
#include "core/session/Session.h"

#include "core/base/Config.h"
#include "core/sql/SqlConnections.h"

void Session::logOn(const QString& database, const SessionUser& user, const SessionCompany& company)
{
    m_database = database;
    m_user = user;
    m_user.login = user.login.trimmed();
    m_company = company;
    m_loggedOn = true;
}

void Session::clear()
{
    m_loggedOn = false;
    m_database.clear();
    m_user = {};
    m_company = {};
}

DbConnection& Session::connection() const
{
    return m_connection ? *m_connection : SqlConection();
}

TConfig& Session::settings() const
{
    return Config();
}

Session& CurrentSession()
{
    static Session session;
    return session;
}
