#pragma once
// Who is working and where: the logged-on user (id, login, name, type), the shop's
// company, the database chosen at log-on, the shop connection and the settings of
// the ini file. One per program, reached through CurrentSession(); the log-on fills
// it once the user is checked, and forms and data modules read it instead of the
// main window. QtCore only; UI thread only; nothing here throws.
//
//     const Session& s = CurrentSession();
//     row["USU_ID"] = s.user().id;
//     DbConnection& db = s.connection();

#include <QString>

class DbConnection;
struct TConfig;

struct SessionUser {
    int id = 0;       // USU_ID
    QString login;    // USU_LOGIN as typed at log-on, trimmed
    QString name;     // USU_NAME
    int type = 0;     // USU_TYPEUSER: 0 user, 1 supervisor, 2 point-of-sale operator
};

// The company the shop logged on as: the first active row of the connection module's
// company dataset.
struct SessionCompany {
    int id = 0;        // COP_ID
    QString document;  // COP_DOC
};

class Session final
{
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The log-on's last step: the database the user chose and the user checked on it.
    void logOn(const QString& database, const SessionUser& user, const SessionCompany& company);
    // The company the shop works as from now on: a shop that logged on before it had
    // one takes its first company when it is saved, and a change of the company's
    // document reaches what the session made from it.
    void setCompany(const SessionCompany& company) { m_company = company; }
    // Nobody logged on any more (tests; a new log-on replaces everything anyway).
    void clear();

    bool isLoggedOn() const { return m_loggedOn; }
    const QString& databaseName() const { return m_database; }
    const SessionUser& user() const { return m_user; }
    const SessionCompany& company() const { return m_company; }

    // The shop connection: SqlConection() unless another was set.
    DbConnection& connection() const;
    // Tests and tools working on a connection of their own; null restores SqlConection().
    void setConnection(DbConnection* connection) { m_connection = connection; }

    // The configuration record of the ini file (Config()).
    TConfig& settings() const;

private:
    bool m_loggedOn = false;
    QString m_database;
    SessionUser m_user;
    SessionCompany m_company;
    DbConnection* m_connection = nullptr;
};

// The session of the running program.
Session& CurrentSession();
